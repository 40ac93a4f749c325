// Benchmark of the controller library as a host sees it: the public C
// interface of the shared library against simulated controllers on loopback
// addresses. It measures the search time on an address range, the latency of
// read-all and write transactions next to a plain-socket replay of the same
// request bytes, the CPU time the worker thread takes while 16 connected
// controllers sit idle, and the resident memory of the host. It prints
// Markdown tables. The simulators are started before any clock runs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kxlib.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "BenchRaw.h"
#include "support/SimulatorProcess.h"

#ifndef KXBENCH_SIM_DIR
// A relative default, so it holds when the program runs from the folder above tests. The option
// --sim-dir replaces it at run time.
#define KXBENCH_SIM_DIR "tests/sim"
#endif

using namespace kxbench;

namespace {

// The fixed rounds a range search is made of, per address: the text phase
// and the binary phase each send in 3 network rounds of 10 polls of 20 ms
// (rounds 4 and 5 send nothing on a range search and end the phase), with a
// 50 ms pause between them. With all 5 rounds each phase would take 1 s.
constexpr double kPollSleep = 0.020;
constexpr int kPolls = 10;
constexpr int kNetworkRounds = 3;
constexpr int kAllRounds = 5;
constexpr double kPause = 0.050;
// Two phases of 3 x 10 x 0.020 s are 1.2 s, and the pause makes it 1.25 s per address. With all
// rounds it would be 2 x 5 x 10 x 0.020 + 0.050 = 2.05 s.
constexpr double kFixedPerAddress = 2 * kNetworkRounds * kPolls * kPollSleep + kPause;
constexpr double kMostPerAddress = 2 * kAllRounds * kPolls * kPollSleep + kPause;

// The last search of the plan covers exactly this many addresses, and the exit status requires
// that many controllers to be found and connected.
constexpr int kControllers = 16;
constexpr int kFirstOctet = 100; // 127.0.0.100 .. 127.0.0.115
constexpr unsigned short kTcpPort = 30313;

// Seconds on the steady clock, which a change of the system time does not move. Only differences
// of two readings mean anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text at 511 characters plus the terminator, so a longer command or table
    // cell would lose its end without notice.
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// --- process and thread figures ---------------------------------------------

long ReadStatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    // The colon test in the loop makes the field name match as a whole, not as the start of a
    // longer one. A missing field gives -1, which the callers take as a plain number of kB.
    return -1;
}

std::vector<pid_t> ThreadIds()
{
    // Each entry of the task directory is named by a thread id. The names that start with a dot
    // are the directory links, and a directory that cannot be opened gives an empty list.
    std::vector<pid_t> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                tids.push_back(pid_t(std::atoi(e->d_name)));
        closedir(dir);
    }
    std::sort(tids.begin(), tids.end());
    return tids;
}

// The name is empty when the thread has ended. Linux keeps at most 15 characters of a thread name,
// so a search for part of it must use its beginning.
std::string ThreadName(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// CPU time of one thread of this process in seconds, from the kernel's
// per-thread CPU clock (nanosecond resolution), or -1.
double ThreadCpuClock(pid_t tid)
{
    // The kernel encodes a thread's scheduler clock as ~tid << 3 | 6.
    const clockid_t clock = clockid_t((~unsigned(tid) << 3) | 6u);
    timespec ts{};
    // This fails when the thread no longer exists, hence the -1 that callers can tell from a real
    // time.
    if (clock_gettime(clock, &ts) != 0)
        return -1.0;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The same from /proc/self/task/<tid>/stat (user + system, clock ticks).
double ThreadCpuTicks(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The thread name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the last one in the line marks its end. Skipping it and the space after it makes the
    // first word read below field 3.
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(all.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int i = 3; i <= 15 && (fields >> f); ++i) {
        if (i == 14)
            utime = std::strtoull(f.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(f.c_str(), nullptr, 10);
    }
    // The result moves in whole ticks: at 100 ticks per second, 120 user and 30 system ticks give
    // 1.50 s, and less than 10 ms cannot be seen. ThreadCpuClock gives the finer figure.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Sums user and system time over the threads of the process. The report subtracts the main
// thread's share from it.
double ProcessCpu()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
           + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Measures whichever thread calls it, so main must take both readings itself for the subtraction
// in the report to be right.
double CallingThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// --- statistics --------------------------------------------------------------

struct Stats
{
    double median = 0, mean = 0, p95 = 0, min = 0;
    int count = 0;
};

// Takes its own copy because it sorts. An empty list gives a count of 0 and zeros throughout,
// which the report uses to see that there is no plain-socket median.
Stats Summarise(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.count = int(v.size());
    s.min = v.front();
    // An even count has no middle value, so the two around the middle are averaged: for 40 values
    // these are indexes 19 and 20.
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / double(v.size());
    // The nearest-rank percentile: 40 values give ceil(38) - 1 = index 37, the 38th smallest. A
    // single value gives index 0, and the min keeps the index inside the list.
    s.p95 = v[std::min(v.size() - 1, size_t(std::ceil(0.95 * double(v.size()))) - 1)];
    return s;
}

// --- binary frames for the plain-socket replay --------------------------------

uint16_t Crc16Xmodem(const std::string& data)
{
    // Starts at zero and feeds the highest bit first, so each byte enters at the top of the
    // register. The single byte 0x01 becomes 0x0100, reaches 0x8000 after seven shifts, and the
    // eighth turns it into 0x1021.
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= uint16_t(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// 0x01, the message and its CRC (low byte first) with 0x01, 0x04 and 0x10
// escaped by 0x10, then 0x04.
std::string Frame(const std::string& message)
{
    // The CRC covers the message before escaping, and its own two bytes are escaped like the rest.
    // A message of the one byte 0x01 has the CRC 0x1021, so the body is 01 21 10 and the frame 01
    // 10 01 21 10 10 04. Escaping first would change the CRC.
    const uint16_t crc = Crc16Xmodem(message);
    std::string body = message;
    body += char(crc & 0xFF);
    body += char(crc >> 8);
    std::string out(1, '\x01');
    for (char c : body) {
        if (c == 0x01 || c == 0x04 || c == 0x10)
            out += '\x10';
        out += c;
    }
    out += '\x04';
    return out;
}

// Low byte first, whatever the byte order of the host: 0x12345678 becomes 78 56 34 12.
std::string U32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// Two digits make one byte, so 0AFF gives 0A FF. An empty text gives no bytes, and a single digit
// left at the end is dropped.
std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// --- the simulated controllers ---------------------------------------------------

struct Controller
{
    // Empty until StartController fills it, so no command may be sent to a controller before that.
    std::unique_ptr<kxtest::CSimulatorProcess> sim;
    bool text = false;
    // Also the key by which main pairs this simulator with the controller the library lists, so
    // both must write the address in the same form.
    std::string address; // dotted
    std::string mac;     // 12 hex digits
};

std::string AddressOf(int index)
{
    return Format("127.0.0.%d", kFirstOctet + index);
}

// Even places hold text-family controllers, odd places binary ones, so any
// leading group of them has both families.
// Sends one JSON command and tells whether the simulator answered "ok".
bool CommandOk(Controller& c, const std::string& json)
{
    // Text that is not a JSON object parses to an empty command, and a reply without a true "ok"
    // counts as failure, so the caller needs just the one result.
    const QJsonObject command = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    return c.sim->Command(command).value("ok").toBool();
}

bool StartController(Controller& c, int index, bool showLog)
{
    c.sim.reset(new kxtest::CSimulatorProcess());
    c.text = index % 2 == 0;
    c.address = AddressOf(index);
    if (c.text) {
        // The index fills the last four digits, so index 10 gives 02BE0000000A. The digit before
        // them differs between the two families, which keeps the addresses of both distinct.
        c.mac = Format("02BE0000%04X", index);
        const QString address = QString::fromStdString(c.address);
        if (!c.sim->Start(
                kxtest::kTextSimulator,
                {"--address", address, "--udp", "--udp-bind", address, "--model", "PELKX"}, 15.0,
                showLog))
            return false;
        return CommandOk(
            c,
            Format(
                "{\"cmd\": \"set\", \"state\": {\"identity\": {\"mac\": \"%s\", \"ip\": \"%08X\", "
                "\"name\": \"bench %d\"}}}",
                c.mac.c_str(), (127u << 24) | unsigned(kFirstOctet + index), index));
    }
    c.mac = Format("02BE0001%04X", index);
    if (!c.sim->Start(kxtest::kBinarySimulator,
                      {"--address", QString::fromStdString(c.address), "--model", "DRAV2",
                       "--serial", QString::fromStdString(Format("02BE0002%04X", index))},
                      15.0, showLog))
        return false;
    return CommandOk(c, Format("{\"cmd\": \"set\", \"state\": {\"identity\": {\"mac\": \"%s\"}}}",
                               c.mac.c_str()));
}

// A silent simulator keeps running and still takes commands, so a search can be given fewer
// answering controllers without a restart. The mode "none" ends the silence.
bool SetSilent(Controller& c, bool silent)
{
    return CommandOk(c,
                     Format("{\"cmd\": \"fault\", \"mode\": \"%s\"}", silent ? "silent" : "none"));
}

// Must come right before the transaction to be recorded, because ReceivedRequests returns all that
// has gathered since.
bool ClearReceived(Controller& c)
{
    return CommandOk(c, "{\"cmd\": \"clear_received\"}");
}

// The requests the device received since the last clear, as the bytes that
// carried them over TCP.
bool ReceivedRequests(Controller& c, std::vector<std::string>& requests)
{
    requests.clear();
    const QJsonObject reply = c.sim->Command("received");
    if (!reply.value("ok").toBool())
        return false;
    if (c.text) {
        // The recorded text lines come without their end mark, so the loop puts the carriage
        // return back to make the bytes ready to send.
        if (!reply.value("received").isArray())
            return false;
        for (const QJsonValue& line : reply.value("received").toArray())
            requests.push_back(line.toString().toStdString() + "\r");
        return true;
    }
    if (!reply.value("received").isArray())
        return false;
    for (const QJsonValue& value : reply.value("received").toArray()) {
        const QJsonObject entry = value.toObject();
        // Requests that did not come over TCP are left out, because the replay uses one TCP
        // connection. Entries without a command cannot be turned back into a request.
        if (entry.value("via").toString() != "tcp" || !entry.contains("cmd"))
            continue;
        const QString cmd = entry.value("cmd").toString();
        std::string message;
        if (entry.contains("raw")) {
            message = FromHex(entry.value("raw").toString().toStdString());
        } else if (entry.contains("address") && entry.contains("length")) {
            // Without raw bytes the message is rebuilt: a code byte, the address, the length and
            // any data. A read of 4 bytes at address 0x10 is 40, then 10 00 00 00, then 04 00 00
            // 00. Frame adds the CRC and escapes the 10 and the 04.
            const char code = cmd == "read" ? '\x40' : cmd == "write" ? '\x41' : '\x44';
            message = std::string(1, code) + U32(uint32_t(entry.value("address").toDouble()))
                      + U32(uint32_t(entry.value("length").toDouble()))
                      + FromHex(entry.value("data").toString().toStdString());
        } else {
            // One request that cannot be rebuilt fails the whole record, since a replay with a gap
            // would no longer be the same exchange.
            return false;
        }
        requests.push_back(Frame(message));
    }
    return true;
}

// --- the library side ------------------------------------------------------------

std::vector<void*> AllControllers(void* api)
{
    // The pointers are copied into a vector, so callers can loop over them while they make further
    // calls. A null list gives an empty result.
    void** list = nullptr;
    int count = 0;
    kxlib_IKxLibAPI_GetAllControllers(api, &list, &count);
    std::vector<void*> out;
    for (int i = 0; i < count && list; ++i)
        out.push_back(list[i]);
    return out;
}

struct SearchRow
{
    int answering = 0;
    int addresses = 0;
    int found = 0;
    double seconds = 0;
    // Stays at -1 when the worker thread is not known.
    double workerCpu = -1;
    // Search leaves this at 0, and main fills it from the repeats.
    double spread = 0;
};

SearchRow Search(void* api, std::vector<Controller>& controllers, int answering, int addresses,
                 pid_t workerTid)
{
    // Each simulator is set on each search, also those that should answer, so no silence is left
    // over from the row before. It happens before the clock starts and costs the figure nothing.
    for (int i = 0; i < kControllers; ++i)
        SetSilent(controllers[size_t(i)], i >= answering);
    const unsigned first = kxlib_IKxLibAPI_StringToIPAddress(api, AddressOf(0).c_str());
    const unsigned last = first + unsigned(addresses) - 1;
    SearchRow row;
    row.answering = answering;
    row.addresses = addresses;
    const double cpu0 = workerTid > 0 ? ThreadCpuClock(workerTid) : -1.0;
    const double start = Now();
    kxlib_IKxLibAPI_FindControllersOnIp(api, "*", first, last);
    row.seconds = Now() - start;
    if (cpu0 >= 0)
        row.workerCpu = ThreadCpuClock(workerTid) - cpu0;
    // Counted after the clock has stopped, from the library's full list of controllers.
    row.found = int(AllControllers(api).size());
    return row;
}

struct LatencyRow
{
    std::string family;
    std::string transaction;
    Stats library;
    Stats raw;
    int roundTrips = 0;
    int failures = 0;
    std::string note;
};

// The handle and the simulator must belong to the same address. Otherwise the recorded requests
// would not be those of the measured transaction, and the two columns could not be compared.
LatencyRow MeasureLatency(void* controller, Controller& sim, int transaction,
                          const char* transactionName, int iterations, int rawIterations)
{
    LatencyRow row;
    row.family = sim.text ? "text (PELKX)" : "binary (DRAV2)";
    row.transaction = transactionName;

    // Times one transaction from its start to the end of the wait. A transaction that cannot begin
    // is not waited for, and either failure gives -1 so that it stays out of the statistics.
    auto once = [&]() -> double {
        const double start = Now();
        const bool begun = kxlib_IKxController_BeginTransaction(controller, transaction);
        const bool done = begun && kxlib_IKxController_WaitForTransaction(controller);
        const double took = Now() - start;
        return done ? took : -1.0;
    };

    // Warm up, then record the request bytes of one transaction.
    once();
    once();
    // The warm-up requests must be gone before the recorded run, or the replay would carry several
    // transactions and look too slow beside one of the library.
    ClearReceived(sim);
    if (once() < 0)
        ++row.failures;
    std::vector<std::string> requests;
    if (!ReceivedRequests(sim, requests) || requests.empty())
        row.note = "no requests recorded";

    // Failed runs are counted but not timed, so a timeout cannot distort the median. The recorded
    // run above also counts, so failures can exceed iterations by one.
    std::vector<double> times;
    for (int i = 0; i < iterations; ++i) {
        const double t = once();
        if (t < 0)
            ++row.failures;
        else
            times.push_back(t);
    }
    row.library = Summarise(times);

    CRawReplay raw;
    // The order matters: Learn needs the connection, and ReplayOnce needs the answer sizes Learn
    // found. Learn waits for 0.15 s of silence per request, so it is slow and is kept out of the
    // timing.
    if (!requests.empty() && raw.Connect(sim.address, kTcpPort) && raw.Learn(requests, 0.15)) {
        row.roundTrips = raw.RoundTrips();
        std::vector<double> rawTimes;
        // Five replays without timing, so that the plain socket gets a warm-up as the library did.
        for (int i = 0; i < 5; ++i)
            raw.ReplayOnce(2.0);
        for (int i = 0; i < rawIterations; ++i) {
            const double t = raw.ReplayOnce(2.0);
            if (t >= 0)
                rawTimes.push_back(t);
        }
        row.raw = Summarise(rawTimes);
        if (int(rawTimes.size()) != rawIterations)
            row.note += Format("%d raw replays failed", rawIterations - int(rawTimes.size()));
    } else if (row.note.empty()) {
        row.note = "plain-socket replay got no answer";
    }
    return row;
}

std::string FirstLine(const char* path, const char* key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(key), key) == 0) {
            // Skips the colon and the one character after it. When the key is not found, the
            // question mark below stands in the report.
            const size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "?";
}

void Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--sim-dir DIR] [--iterations N] [--raw-iterations N]\n"
                 "          [--idle-seconds S] [--search-repeats N] [--show-sim-log]\n",
                 program);
}

} // namespace

int main(int argc, char** argv)
{
    std::string simDir = KXBENCH_SIM_DIR;
    int iterations = 40;
    int rawIterations = 200;
    double idleSeconds = 10.0;
    int searchRepeats = 2;
    bool showLog = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last fails its test and ends in the usage text
        // with status 2. The numbers are held to at least 1, so a text such as "abc", which atoi
        // reads as 0, runs once.
        const bool more = i + 1 < argc;
        if (a == "--sim-dir" && more)
            simDir = argv[++i];
        else if (a == "--iterations" && more)
            iterations = std::max(1, std::atoi(argv[++i]));
        else if (a == "--raw-iterations" && more)
            rawIterations = std::max(1, std::atoi(argv[++i]));
        else if (a == "--idle-seconds" && more)
            idleSeconds = std::max(1.0, std::atof(argv[++i]));
        else if (a == "--search-repeats" && more)
            searchRepeats = std::max(1, std::atoi(argv[++i]));
        else if (a == "--show-sim-log")
            showLog = true;
        else {
            Usage(argv[0]);
            return 2;
        }
    }

    // The simulator processes look for their scripts here.
    setenv("KXTEST_SIM_DIR", simDir.c_str(), 1);
    // Read before the simulators and the library start, as the base line of the memory table.
    const long rssStart = ReadStatusKb("VmRSS");

    // Simulators first: their start-up is not part of any figure.
    std::fprintf(stderr, "starting %d simulated controllers on %s .. %s\n", kControllers,
                 AddressOf(0).c_str(), AddressOf(kControllers - 1).c_str());
    std::vector<Controller> controllers(kControllers);
    for (int i = 0; i < kControllers; ++i) {
        if (!StartController(controllers[size_t(i)], i, showLog)) {
            std::fprintf(stderr, "simulator %d on %s did not start (sim dir %s)\n", i,
                         AddressOf(i).c_str(), simDir.c_str());
            return 1;
        }
    }

    // Taken after the simulators have started and just before the library does, so threads that
    // exist by then are not mistaken for the library's.
    const std::vector<pid_t> threadsBefore = ThreadIds();
    // On Linux the id of the main thread equals the process id, which lets the thread list below
    // leave it out.
    const pid_t mainTid = pid_t(getpid());
    kxlib_InitKxLibAPI();
    void* api = kxlib_GetKxLibAPI();
    if (!api) {
        std::fprintf(stderr, "the library did not start\n");
        return 1;
    }
    // Gives the new thread time to start and take its name, which the search for the worker below
    // depends on.
    SleepFor(0.2);
    const long rssInit = ReadStatusKb("VmRSS");

    // The worker is the thread the library started; Qt names it after its class.
    std::vector<pid_t> libraryThreads;
    for (pid_t tid : ThreadIds())
        if (std::find(threadsBefore.begin(), threadsBefore.end(), tid) == threadsBefore.end())
            libraryThreads.push_back(tid);
    pid_t workerTid = -1;
    for (pid_t tid : libraryThreads)
        if (ThreadName(tid).find("KxLib") != std::string::npos)
            workerTid = tid;
    // With no matching name, a single new thread can only be the worker. With several the choice
    // would be a guess, so the id stays -1 and the worker's rows are not measured.
    if (workerTid < 0 && libraryThreads.size() == 1)
        workerTid = libraryThreads.front();

    // --- search ---------------------------------------------------------------
    std::fprintf(stderr, "searching (about %.0f s)\n",
                 searchRepeats * (1 + 4 + 3 * kControllers) * kFixedPerAddress);
    std::vector<SearchRow> searches;
    // Each pair is controllers answering, then addresses searched. They add up to 53 addresses, so
    // two repeats need about 2 x 53 x 1.25 = 132.5 s, and the estimate above must follow a change
    // here. The full range has to stay last, because connecting and the exit status use what it
    // found.
    const int plan[][2] = {
        {1, 1}, {4, 4}, {1, kControllers}, {4, kControllers}, {kControllers, kControllers}};
    for (const auto& p : plan) {
        // Repeats are averaged; the spread shows how much the machine's load moves a figure.
        SearchRow sum;
        // The default of -1 would pull the sum down by one second. With an unknown worker the
        // repeats add up to -1 again.
        sum.workerCpu = 0;
        double least = 1e9, most = 0;
        for (int r = 0; r < searchRepeats; ++r) {
            const SearchRow row = Search(api, controllers, p[0], p[1], workerTid);
            sum.answering = row.answering;
            sum.addresses = row.addresses;
            // Comes from the last repeat, while the times are averages: each repeat adds its
            // share, so 20.0 s and 20.4 s give 20.2 s with a spread of 0.4 s.
            sum.found = row.found;
            sum.seconds += row.seconds / searchRepeats;
            sum.workerCpu += row.workerCpu / searchRepeats;
            least = std::min(least, row.seconds);
            most = std::max(most, row.seconds);
        }
        sum.spread = most - least;
        searches.push_back(sum);
    }
    const long rssFound = ReadStatusKb("VmRSS");

    // --- connect the 16 found by the last search ---------------------------------
    std::map<std::string, void*> byAddress;
    int connected = 0;
    for (void* c : AllControllers(api)) {
        const char* ip = kxlib_IKxController_GetConnectionParam(c, 0);
        if (ip)
            byAddress[ip] = c;
        // Counted only when the call succeeds and the controller then reports itself connected.
        if (kxlib_IKxController_Connect(c) && kxlib_IKxController_IsConnected(c))
            ++connected;
    }
    // Lets work that follows the connecting die down before the memory is read and the idle window
    // opens.
    SleepFor(1.0);
    const long rssConnected = ReadStatusKb("VmRSS");
    const long hwmConnected = ReadStatusKb("VmHWM");

    // --- worker CPU while the connected controllers are idle ------------------------
    std::fprintf(stderr, "idle for %.0f s with %d connected controllers\n", idleSeconds, connected);
    // The first readings are kept by thread id, since the idle figures are differences and threads
    // can come or go in between.
    std::map<pid_t, double> threadClock0, threadTicks0;
    for (pid_t tid : ThreadIds()) {
        threadClock0[tid] = ThreadCpuClock(tid);
        threadTicks0[tid] = ThreadCpuTicks(tid);
    }
    // The totals are read last before the sleep and first after it, so that the reading of the
    // thread files above falls outside the window.
    const double process0 = ProcessCpu();
    const double main0 = CallingThreadCpu();
    const double wall0 = Now();
    SleepFor(idleSeconds);
    const double wall = Now() - wall0;
    const double mainCpu = CallingThreadCpu() - main0;
    const double processCpu = ProcessCpu() - process0;
    const double workerClock =
        workerTid > 0 ? ThreadCpuClock(workerTid) - threadClock0[workerTid] : -1.0;
    const double workerTicks =
        workerTid > 0 ? ThreadCpuTicks(workerTid) - threadTicks0[workerTid] : -1.0;
    std::vector<std::string> otherThreads;
    for (pid_t tid : ThreadIds()) {
        // A thread without a first reading is skipped. Looking it up would add an entry of 0, and
        // its whole CPU time would pass for idle load.
        if (tid == workerTid || tid == mainTid || !threadClock0.count(tid))
            continue;
        otherThreads.push_back(Format("%s (tid %d): %.3f ms", ThreadName(tid).c_str(), int(tid),
                                      (ThreadCpuClock(tid) - threadClock0[tid]) * 1e3));
    }

    // --- transaction latency --------------------------------------------------------
    std::fprintf(stderr, "transactions (%d per row, %d plain-socket replays)\n", iterations,
                 rawIterations);
    std::vector<LatencyRow> latencies;
    // Takes the first listed controller of each family, normally index 0 for text and index 1 for
    // binary. A family the library did not list gets no rows.
    for (bool text : {true, false}) {
        Controller* sim = nullptr;
        for (Controller& c : controllers)
            if (c.text == text && byAddress.count(c.address)) {
                sim = &c;
                break;
            }
        if (!sim)
            continue;
        void* controller = byAddress[sim->address];
        latencies.push_back(
            MeasureLatency(controller, *sim, TR_READ_ALL, "read all", iterations, rawIterations));
        latencies.push_back(MeasureLatency(controller, *sim, TR_WRITE_PARAMS, "write params",
                                           iterations, rawIterations));
    }

    // --- report ---------------------------------------------------------------------
    std::printf("## Machine\n\n");
    std::printf("- nproc: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("- CPU: %s\n", FirstLine("/proc/cpuinfo", "model name").c_str());
    std::printf("- memory: %s\n", FirstLine("/proc/meminfo", "MemTotal").c_str());
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("- load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

    std::printf("\n## Search on a loopback range (FindControllersOnIp, models \"*\")\n\n");
    std::printf("Fixed rounds per address: text phase %d x %d x %.0f ms + pause %.0f ms + "
                "binary phase %d x %d x %.0f ms = %.2f s (%.2f s if all %d rounds ran).\n\n",
                kNetworkRounds, kPolls, kPollSleep * 1e3, kPause * 1e3, kNetworkRounds, kPolls,
                kPollSleep * 1e3, kFixedPerAddress, kMostPerAddress, kAllRounds);
    std::printf(
        "| controllers answering | addresses searched | controllers found | wall time (s) "
        "| spread (s) | fixed rounds (s) | wall / fixed | per address (s) | worker CPU (s) |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const SearchRow& r : searches) {
        // The share of the time the fixed rounds explain: 16 addresses make 16 x 1.25 = 20 s, so a
        // wall time of 21 s gives a ratio of 1.05.
        const double fixed = r.addresses * kFixedPerAddress;
        std::printf("| %d | %d | %d | %.3f | %.3f | %.2f | %.3f | %.3f | %.3f |\n", r.answering,
                    r.addresses, r.found, r.seconds, r.spread, fixed, r.seconds / fixed,
                    r.seconds / r.addresses, r.workerCpu);
    }

    std::printf("\n## Transaction latency on loopback (BeginTransaction + WaitForTransaction)\n\n");
    std::printf(
        "Plain socket: the same request bytes replayed over one TCP connection to the same "
        "simulator, waiting for each answer (%d replays); the library: %d transactions.\n\n",
        rawIterations, iterations);
    std::printf("| family | transaction | library median (ms) | library mean (ms) | library p95 "
                "(ms) | plain socket median (ms) | round trips | library / plain socket | "
                "failures |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const LatencyRow& r : latencies) {
        // Without a successful replay the median is 0, and the ratio is printed as 0 instead of
        // dividing by it.
        const double ratio = r.raw.median > 0 ? r.library.median / r.raw.median : 0.0;
        std::printf("| %s | %s | %.2f | %.2f | %.2f | %.3f | %d | %.0f | %d%s%s |\n",
                    r.family.c_str(), r.transaction.c_str(), r.library.median * 1e3,
                    r.library.mean * 1e3, r.library.p95 * 1e3, r.raw.median * 1e3, r.roundTrips,
                    ratio, r.failures, r.note.empty() ? "" : "; ", r.note.c_str());
    }

    std::printf("\n## Worker CPU with %d connected idle controllers over %.1f s\n\n", connected,
                wall);
    std::printf("| measure | CPU time (ms) | share of one core |\n|---|---:|---:|\n");
    if (workerTid > 0) {
        // CPU time over wall time: 5 ms in a window of 10 s is 0.05 % of one core.
        std::printf("| worker thread \"%s\", per-thread CPU clock | %.3f | %.3f %% |\n",
                    ThreadName(workerTid).c_str(), workerClock * 1e3, 100.0 * workerClock / wall);
        std::printf("| worker thread, /proc/self/task/%d/stat (%ld ticks/s) | %.0f | %.2f %% |\n",
                    int(workerTid), sysconf(_SC_CLK_TCK), workerTicks * 1e3,
                    100.0 * workerTicks / wall);
    } else {
        std::printf("| worker thread not identified | - | - |\n");
    }
    // The main thread also spends a little time on taking the readings, so its share is removed.
    // What remains belongs to the other threads together, and can be held against the worker's own
    // figure.
    std::printf("| whole process minus the sleeping main thread (getrusage) | %.3f | %.3f %% |\n",
                (processCpu - mainCpu) * 1e3, 100.0 * (processCpu - mainCpu) / wall);
    if (!otherThreads.empty()) {
        std::printf("\nOther threads:");
        for (const std::string& t : otherThreads)
            std::printf(" %s;", t.c_str());
        std::printf("\n");
    }

    std::printf("\n## Resident memory of the host (VmRSS)\n\n");
    std::printf("| state | VmRSS (MiB) |\n|---|---:|\n");
    std::printf("| start of main, library loaded but not initialised | %.1f |\n",
                rssStart / 1024.0);
    // The status file counts in units of 1024 bytes, so dividing by 1024 gives MiB.
    std::printf("| library initialised (worker running) | %.1f |\n", rssInit / 1024.0);
    std::printf("| after the searches, %d controllers listed | %.1f |\n", searches.back().found,
                rssFound / 1024.0);
    std::printf("| %d controllers connected | %.1f |\n", connected, rssConnected / 1024.0);
    std::printf("| peak (VmHWM) | %.1f |\n", hwmConnected / 1024.0);
    // Puts the report out before the shut-down begins, so it does not wait in the buffer for that
    // to finish.
    std::fflush(stdout);

    // The controllers are disconnected while their simulators still run, then the library ends,
    // and the simulators stop last. In another order the library could meet broken connections on
    // its way out.
    for (void* c : AllControllers(api))
        kxlib_IKxController_Disconnect(c);
    kxlib_ExitKxLibAPI();
    for (Controller& c : controllers)
        c.sim->Stop();

    // The figures stand for 16 controllers only when the last search found them all and each one
    // connected. Otherwise the report is still printed, but the status is 1 so that a calling
    // script notices.
    const bool complete = searches.back().found == kControllers && connected == kControllers;
    if (!complete)
        std::fprintf(stderr, "incomplete: %d found, %d connected of %d\n", searches.back().found,
                     connected, kControllers);
    return complete ? 0 : 1;
}
