#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Rs485Page;
}

namespace vrd::setup {

// The RS-485 unit's page: its identity, the main settings and the virtual
// reader. The window fills the function lists once at start-up.
class Rs485Page : public QWidget
{
    Q_OBJECT
public:
    explicit Rs485Page(QWidget *parent = nullptr);
    ~Rs485Page() override;

private:
    std::unique_ptr<Ui::Rs485Page> m_ui;
};

} // namespace vrd::setup
