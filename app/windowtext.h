#pragma once

// The window's own messages that go to more than one place (the status, the
// history, the log), each as one whole text.

namespace WindowText {

inline constexpr char PeriodicResumed[] = "Periodic printing resumed: next print at %1";
inline constexpr char SettingsNotSaved[] =
    "Your choices could not be saved in %1 (%2): they hold until the program closes.";
inline constexpr char SettingsAccessError[] = "the file cannot be written";
inline constexpr char SettingsFormatError[] = "the file is damaged";
inline constexpr char SettingsNotWritable[] =
    "Your choices cannot be saved: %1 cannot be written. Check that the folder belongs to you "
    "and the disk has room; until then they hold only until the program closes.";

} // namespace WindowText
