#include "server/identity/board_read.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/wire/board/board_json.hpp"
#include "server/identity/http_request.hpp"

namespace server::identity {

BoardAnswer read_board(const official::Official& link, std::string track,
                       const game::wire::messages::TrackHash& drive_hash) {
    const std::string url =
        fmt::format("{}/api/game/board?track={}", link.base_url, common::form_encode(track));
    BoardAnswer answer{std::move(track), drive_hash, std::vector<game::wire::messages::BoardRow>{}};
    auto body = official::Official::answer(link.call("GET", url, std::nullopt, std::nullopt), "a board");
    if (!body) {
        answer.outcome = std::unexpected(body.error());
        return answer;
    }
    auto rows = game::wire::board::board_reply_from_json(std::string_view(*body));
    if (!rows) {
        answer.outcome = common::fail(fmt::format("the board of track {} {} does not parse: {}", answer.track,
                                                  official::quoted_body(*body), rows.error().message));
        return answer;
    }
    answer.outcome = std::move(*rows);
    return answer;
}

void start_board_read(std::shared_ptr<const official::Official> link, std::string track,
                      const game::wire::messages::TrackHash& drive_hash,
                      session::Sender<BoardAnswer> answers) {
    try {
        std::thread([link = std::move(link), track = std::move(track), drive_hash,
                     answers = std::move(answers)]() mutable {
            common::set_thread_name("board-read");
            answers.send(read_board(*link, std::move(track), drive_hash));
        }).detach();
    } catch (const std::system_error&) {
        common::panic("spawn a board read");
    }
}

}  // namespace server::identity
