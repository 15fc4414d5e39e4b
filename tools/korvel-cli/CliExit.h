#pragma once
// The exit codes of korvel-cli, for scripts that run it.

namespace CliExit {
constexpr int Ok = 0;       // done; for "diff": no difference
constexpr int Failed = 1;   // the device did not answer, refused, or differs
constexpr int Usage = 2;    // bad usage or an invalid file
constexpr int Declined = 3; // a question answered No (or no terminal to ask and no --yes)
} // namespace CliExit
