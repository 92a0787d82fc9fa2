#include "platform/platform.h"
#include "prac/run.h"

// The program takes no arguments: any that are given are ignored.
int main() {
    platform::StartUp();
    Run();
}
