#pragma once
// Stand-in for the track content until it lands: the campaign list.

#include <string>
#include <vector>

namespace velarkin_client {

namespace content {

// The campaign tracks' ids in campaign order.
std::vector<std::string> campaign_ids();

}  // namespace content
}  // namespace velarkin_client
