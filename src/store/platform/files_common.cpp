#include "files_common.h"

#include <chrono>

namespace cardstore::platform {

namespace {

TFaultHook &Hook()
{
    static TFaultHook hook;
    return hook;
}

std::string UniqueTag(unsigned attempt, std::uint64_t processId)
{
    std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= processId << 32;
    x ^= (attempt + 1) * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&x));
    // splitmix64, to spread the bits over the name
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 8; ++i) {
        tag += Alphabet[x % 36];
        x /= 36;
    }
    return tag;
}

} // namespace

int Fault(TFileStep step)
{
    const TFaultHook &hook = Hook();
    return hook ? hook(step) : 0;
}

void SetFaultHook(TFaultHook hook) { Hook() = std::move(hook); }

std::pair<std::string, std::string> SplitPath(const std::string &path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos)
        return {".", path};
    if (slash == 0)
        return {path.substr(0, 1), path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string SiblingName(const std::string &folder, const std::string &base, unsigned attempt,
                        std::uint64_t processId, const char *ending)
{
    return folder + "/." + base + "." + UniqueTag(attempt, processId) + ending;
}

} // namespace cardstore::platform
