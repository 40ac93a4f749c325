#ifndef KXBENCH_BENCHSIM_H
#define KXBENCH_BENCHSIM_H

#include <string>
#include <vector>

#include <sys/types.h>

#include "BenchJson.h"

namespace kxbench {

// One simulated controller (a Python script of the simulator folder) run as
// a child process. The script prints one JSON line when it serves, then
// answers each JSON command line on its standard input with one JSON line;
// closing its standard input ends it.
class CBenchSim
{
public:
    CBenchSim() = default;
    ~CBenchSim();
    CBenchSim(const CBenchSim&) = delete;
    CBenchSim& operator=(const CBenchSim&) = delete;

    bool Start(const std::string& simDir, const std::string& script,
               const std::vector<std::string>& args, bool showLog, double timeoutSeconds = 15.0);
    void Stop();

    // Sends one command line (a JSON object) and parses the answer.
    bool Command(const std::string& json, CJsonValue& reply, double timeoutSeconds = 10.0);
    // As above, true only when the answer says "ok": true.
    bool CommandOk(const std::string& json);

    const CJsonValue& Ready() const { return m_ready; }

private:
    bool ReadLine(std::string& line, double timeoutSeconds);

    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_buffer;
    CJsonValue m_ready;
};

} // namespace kxbench

#endif
