// The game executable: the whole run is the start-up sequence.

#include "client/app/start/run_native.hpp"

int main() {
    return client::app::start::run_native();
}
