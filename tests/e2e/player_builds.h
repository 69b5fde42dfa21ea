// The player builds the end-to-end tests start, one row each: the build's
// name, its program and the picture pack its screen reads.  The programs'
// paths come from the test target's PLAYER_CE30, PLAYER_CE42 and PLAYER_CE50.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace e2e {

struct PlayerBuild {
  const char* name;
  const char* player;
  const char* pack;
  int screenW;
};

inline const PlayerBuild kPlayerBuilds[] = {{"ce30", PLAYER_CE30, "grpack.mlz", 320},
                                            {"ce42", PLAYER_CE42, "grpack_v.mlz", 640},
                                            {"ce50", PLAYER_CE50, "grpack_v.mlz", 640}};

// The name of a test of each build, whose parameter is a row of kPlayerBuilds.
inline std::string PlayerBuildName(const ::testing::TestParamInfo<int>& info) { return kPlayerBuilds[info.param].name; }

}  // namespace e2e
