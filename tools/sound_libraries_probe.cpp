// Names the libraries the sound player opens at run time (dlopen), by linking
// them, so that the package's dependencies can be read off this program like
// off any other. Never installed, never run for real.
#include <pulse/mainloop.h>
#include <sndfile.h>

int main() {
    // Kept through volatile stores, so the linker cannot drop either library.
    void (*volatile freeLoop)(pa_mainloop*) = pa_mainloop_free;
    int (*volatile closeFile)(SNDFILE*) = sf_close;
    return freeLoop == nullptr || closeFile == nullptr;
}
