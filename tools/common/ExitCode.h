// The exit codes of the commands: one set of numbers, so that a script reads every command's
// status the same way. Each command uses the codes that apply to it.
#ifndef ZELTOOLS_EXITCODE_H
#define ZELTOOLS_EXITCODE_H

namespace ZelTools {

// Exit codes of the commands.
enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1,      // nothing made: the capture, the dialog or the selection gave nothing
    ExitUsage = 2,       // malformed command line or value
    ExitMemory = 3,      // the result needs more memory than is free
    ExitInput = 4,       // the model file cannot be read, is malformed or its import fails
    ExitOutput = 5,      // the output cannot be written
    ExitLimit = 6,       // beyond a limit: the renderer's largest drawing, --max-tiles
    ExitUnavailable = 7, // a feature this build does not have (--ask-size without Qt)
    // Interrupted before the output was written: the console went away, or Ctrl+C / Ctrl+Break,
    // as a shell reports a command ended by SIGHUP or SIGINT.
    ExitConsoleGone = 129,
    ExitInterrupted = 130
};

} // namespace ZelTools

#endif
