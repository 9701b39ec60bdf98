#pragma once

#include <string>
#include <string_view>

namespace qinghe::server {

enum class Severity { Warning, Error };

// "error: MESSAGE\n" or "warning: MESSAGE\n", the message's control characters written as
// \xNN (its line feeds among them), so that one problem is always one line.
std::string problemLine(Severity severity, std::string_view message);

// Writes problemLine() on standard error in one write, so that lines of several threads never
// mix; not silenced by --quiet. Any thread.
void logProblem(Severity severity, std::string_view message);

}  // namespace qinghe::server
