#pragma once
// The socket error numbers the operators know.
//
// The messages of the telnet window ("Connecting Error. Socket Error -> N")
// carry the numbers of the Windows socket layer, and the operators' notes
// and habits go by them. Qt reports a failure as a QAbstractSocket error
// and a text instead, so this one table turns Qt's report into the number:
//
//   Qt's report                               number  meaning
//   ConnectionRefusedError                     10061  refused (nobody listens)
//   SocketTimeoutError, "Connection timed out" 10060  no answer
//   NetworkError "Host unreachable"            10065  no route to the host
//   NetworkError "Network unreachable"         10051  no route to the network
//   NetworkError, other texts                  10050  network is down
//   NetworkError / RemoteHostClosedError
//     whose text says "reset"                  10054  connection reset by the host
//   RemoteHostClosedError (other texts)            0  the host closed the session
//   HostNotFoundError                          11001  host not found
//   SocketAccessError                          10013  permission denied
//   SocketResourceError                        10055  no buffer space
//   AddressInUseError                          10048  address in use
//   SocketAddressNotAvailableError             10049  address not available
//   UnsupportedSocketOperationError            10045  operation not supported
//   DatagramTooLargeError                      10040  message too long
//   anything else                              10053  connection aborted
//
// Qt folds several system errors into NetworkError and tells them apart
// only by its (untranslated) error text, which is why the text is read.
// Qt 6.4 reports a reset by the host with the same error and text as an
// orderly close, so such a session ends with 0 as well.

#include <QAbstractSocket>
#include <QString>

namespace SocketErrors
{
constexpr int ConnectionRefused = 10061;
constexpr int TimedOut = 10060;
constexpr int HostUnreachable = 10065;
constexpr int NetworkUnreachable = 10051;
constexpr int NetworkDown = 10050;
constexpr int ConnectionReset = 10054;
constexpr int ConnectionAborted = 10053;
constexpr int NotConnected = 10057;
constexpr int HostNotFound = 11001;

int FromQt(QAbstractSocket::SocketError error, const QString &errorString);
} // namespace SocketErrors
