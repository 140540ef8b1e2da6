#pragma once

// The throw-away PostgreSQL server CTest starts for the tests that need one
// (scripts/pgtest.sh writes its URIs under build/pgtest/); VRD_TEST_PG and
// VRD_TEST_PG_OTHER name another. The including test defines VRD_BINARY_DIR.

#include <QFile>
#include <QString>

namespace vrd::testing {

inline QString ReadLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The server's two databases (a test's own and a second one), or why there is none.
struct PgTestServer {
    QString uri, other, skipped;
};

inline PgTestServer TestServer()
{
    PgTestServer server;
    const QString state = QStringLiteral(VRD_BINARY_DIR "/pgtest/");
    server.uri = qEnvironmentVariable("VRD_TEST_PG", ReadLine(state + QStringLiteral("uri")));
    server.other = qEnvironmentVariable("VRD_TEST_PG_OTHER", ReadLine(state + QStringLiteral("other")));
    server.skipped = ReadLine(state + QStringLiteral("skipped"));
    if (server.skipped.isEmpty())
        server.skipped = QStringLiteral("no PostgreSQL test server is running (run the tests through ctest, which"
                                        " starts one with scripts/pgtest.sh, or set VRD_TEST_PG)");
    return server;
}

} // namespace vrd::testing
