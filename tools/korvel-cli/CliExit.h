#pragma once
// The exit codes of korvel-cli, for scripts that run it.

namespace CliExit {
constexpr int Ok = 0;       // done; for "diff": no difference
constexpr int Failed = 1;   // the device did not answer, refused, differs, or is in its
                            // bootloader where the command needs the application
constexpr int Usage = 2;    // bad usage or an invalid file
constexpr int Declined = 3; // a question answered No (or no terminal to ask and no --yes)
// Stopped by a signal at the next safe point, as a shell counts it: 130 for SIGINT (Ctrl-C),
// 143 for SIGTERM.
constexpr int StoppedBy(int signal) {
    return 128 + signal;
}
} // namespace CliExit
