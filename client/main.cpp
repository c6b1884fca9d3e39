// The game executable. Start-up sets up logging and the panic path first, so
// that a failure on any thread ends the process with one clear report.

#include <cstdio>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"

int main() {
    common::log::init_from_env();
    common::install_panic_hook();
    kelvane_core::log::apply_kelvane_log_info();
    std::puts(
        "Velarkin: the race simulation is being built; there is no window, server or race to start yet.");
    return 0;
}
