/*
 * Turns a Qt socket failure into a Windows socket error number, looking at the error text only
 * where one Qt code covers several causes.
 */
#include "telnet/core/SocketErrors.h"

namespace SocketErrors
{

int FromQt(QAbstractSocket::SocketError error, const QString &errorString)
{
    const auto says = [&](const char *t) { return errorString.contains(t, Qt::CaseInsensitive); };
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return TimedOut;
    case QAbstractSocket::NetworkError:
        // The first matching text wins, and case is ignored. A text that matches none of them
        // falls through to NetworkDown.
        if (says("timed out"))
            return TimedOut;
        if (says("host unreachable"))
            return HostUnreachable;
        if (says("network unreachable"))
            return NetworkUnreachable;
        if (says("reset"))
            return ConnectionReset;
        return NetworkDown;
    case QAbstractSocket::RemoteHostClosedError:
        // 0 stands for an orderly close, so callers must not take it for a missing result.
        return says("reset") ? ConnectionReset : 0;
    case QAbstractSocket::HostNotFoundError:
        return HostNotFound;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::DatagramTooLargeError:
        return 10040;
    // Codes without a case of their own still get a nonzero number, so they cannot be mistaken for
    // an orderly close.
    default:
        return ConnectionAborted;
    }
}

} // namespace SocketErrors
