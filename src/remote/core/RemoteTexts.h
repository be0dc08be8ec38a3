#pragma once
// What the remote terminal server says on the wire, byte for byte. Remote
// users' scripts wait for these texts, so they never change; "\r\n" is the
// two bytes CR LF.

namespace RemoteTexts
{

inline constexpr char Busy[] = "Busy ! Try later...\r\n";
inline constexpr char Welcome[] = "\r\nWelcome to VEXA PBX.\r\n";
inline constexpr char EnterPassword[] = "Enter password:";
inline constexpr char FullAccess[] = "\r\nYou have Full Access to PBX.\r\n";
inline constexpr char ViewerAccess[] = "\r\nYou have Access as Viewer to PBX.\r\n";
inline constexpr char WrongPassword[] = "\r\nWrong Password. Access denied.\r\n";
inline constexpr char OperatorDisconnect[] = "\r\nYou disconnected from other Side.\r\n";

// Status panel 8 while nobody is connected.
inline constexpr char Disconnected[] = "Disconnected";
// The status bar's context menu item.
inline constexpr char DisconnectMenuItem[] = "Disconnect Remote user";

} // namespace RemoteTexts
