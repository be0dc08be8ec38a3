// make_setings_str FILE REMOTE_PORT FULL_PASSWORD VIEWER_PASSWORD NMS_PORT
// Writes a Setings.str with remote access and NMS forwarding on, both on
// 127.0.0.1, for the flood benchmark.
#include "settings/core/RemoteSettings.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE REMOTE_PORT FULL VIEWER NMS_PORT\n", argv[0]);
        return 2;
    }
    RemoteSettings rs;
    rs.CBoxEnDi = true;
    rs.EipAddRA = "127.0.0.1";
    rs.EportRA = argv[2];
    rs.EpassRA = argv[3];
    rs.EpassRAviewer = argv[4];
    rs.CBoxTrap = true;
    rs.EipTrap = "127.0.0.1";
    rs.EportTrap = argv[5];
    const QString err = SaveSetingsStr(QString::fromLocal8Bit(argv[1]), rs);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    return 0;
}
