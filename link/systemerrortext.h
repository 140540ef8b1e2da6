#pragma once

#include <QString>

namespace vrd::link {

// The system's text for an errno value in Russian, starting in lower case so
// that it reads after "Порт /dev/ttyUSB0: ". The programs speak Russian
// whatever the desktop's locale, so the C library's own (locale-dependent)
// text is only the fallback for values this table does not know.
QString SystemErrorText(int errnum);

} // namespace vrd::link
