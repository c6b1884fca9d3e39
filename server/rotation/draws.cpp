#include "server/rotation/draws.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/panic.hpp"

namespace server::rotation {
namespace {

constexpr std::string_view DRAWS_LOG_TARGET = "server";

void log_circuit(std::uint64_t day, const Circuit& circuit) {
    common::log::info(DRAWS_LOG_TARGET, "circuit of the day {}: {}", day, fmt::join(circuit, " "));
}

void log_failure(std::uint64_t day, const common::Error& error) {
    common::log::error(DRAWS_LOG_TARGET,
                       "the circuit of day {} could not be drawn, trying again in a minute: {}", day,
                       error.message);
}

}  // namespace

void Draws::maintain(Instant now, std::uint64_t today) {
    if (in_flight) {
        // Whether the thread was gone before looking, so that an answer sent
        // just before it ended is still taken.
        const bool gone = in_flight->answer.disconnected();
        auto answer = in_flight->answer.try_recv();
        const std::uint64_t day = in_flight->day;
        if (answer) {
            in_flight.reset();
            if (*answer) {
                log_circuit(day, **answer);
                circuits.insert_or_assign(day, std::move(**answer));
            } else {
                log_failure(day, answer->error());
                next_attempt = now + DRAW_RETRY;
            }
        } else if (gone) {
            in_flight.reset();
            common::log::error(
                DRAWS_LOG_TARGET,
                "the draw of the circuit of day {} ended without an answer, trying again in a minute", day);
            next_attempt = now + DRAW_RETRY;
        } else {
            return;
        }
    }

    // Yesterday's circuit stays for the slot that began before midnight.
    std::erase_if(circuits, [&](const auto& entry) { return entry.first + 1 < today; });

    std::optional<std::uint64_t> missing;
    if (!circuits.contains(today)) {
        missing = today;
    } else if (!circuits.contains(today + 1)) {
        missing = today + 1;
    }
    if (!missing || now < next_attempt) return;

    if (!official) {
        circuits.emplace(*missing, game::race::circuit::neutral(*missing, game::race::circuit::tiers()));
        return;
    }
    auto [tx, rx] = session::channel<Answer>();
    try {
        std::thread([tx = std::move(tx), link = *official, day = *missing] {
            common::set_thread_name(fmt::format("draw-{}", day));
            tx.send(draw_day(link.get(), day));
        }).detach();
    } catch (const std::system_error& error) {
        common::log::error(DRAWS_LOG_TARGET,
                           "cannot start the draw of the circuit of day {}, trying again in a minute: {}",
                           *missing, error.what());
        next_attempt = now + DRAW_RETRY;
        return;
    }
    in_flight = InFlight{*missing, std::move(rx)};
}

std::optional<Draws> first_draws(std::optional<std::shared_ptr<const official::Official>> official,
                                 std::uint64_t today, Instant now,
                                 const std::function<bool(std::chrono::seconds)>& wait) {
    for (;;) {
        auto circuit = draw_day(official ? official->get() : nullptr, today);
        if (circuit) {
            log_circuit(today, *circuit);
            Draws draws;
            draws.circuits.emplace(today, std::move(*circuit));
            draws.official = std::move(official);
            draws.next_attempt = now;
            return draws;
        }
        log_failure(today, circuit.error());
        if (!wait(DRAW_RETRY)) return std::nullopt;
    }
}

}  // namespace server::rotation
