#include "platform/platform.h"
#include "prac/run.h"

namespace prac {
namespace {

// Said at a terminal alone, in the dialogue's words: scripts see no change.
void SayLockWait(const char*) {
    static const char notice[] = "prac.dat: pracuje s nim jiny program; cekam nejvyse 5 s\r\n";
    static_assert(platform::LockWaitSeconds == 5, "the notice names the wait");
    platform::WriteStandardError(notice, sizeof notice - 1);
}

}  // namespace
}  // namespace prac

// The program takes no arguments: any that are given are ignored.
int main() {
    platform::StartUp();
    platform::SetLockWaitNotice(prac::SayLockWait);
    prac::Run();
}
