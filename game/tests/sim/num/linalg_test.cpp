#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/panic.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/sym3.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim {
namespace {

// Bit patterns in, bit patterns out. The expected bits come from
// reference_bits.py, which follows the same groupings with Python floats.
struct LinalgRow {
    std::vector<std::uint64_t> in;
    std::vector<std::uint64_t> out;
};

Vec3 vec_at(const LinalgRow& row, std::size_t i) {
    return {Fixed::from_bits(row.in.at(i)), Fixed::from_bits(row.in.at(i + 1)),
            Fixed::from_bits(row.in.at(i + 2))};
}

Quat quat_at(const LinalgRow& row, std::size_t i) {
    return {Fixed::from_bits(row.in.at(i)), Fixed::from_bits(row.in.at(i + 1)),
            Fixed::from_bits(row.in.at(i + 2)), Fixed::from_bits(row.in.at(i + 3))};
}

void expect_bits(const LinalgRow& row, const std::vector<Fixed>& actual, std::size_t index) {
    ASSERT_EQ(actual.size(), row.out.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i].to_bits(), row.out[i]) << "row " << index << ", component " << i;
}

// clang-format off
// Quat::normalized: x, y, z, w
const std::vector<LinalgRow> normalized_rows = {
    {{0x3fb999999999999a, 0xbfc999999999999a, 0x3fd3333333333333, 0x3feccccccccccccd}, {0x3fba43da0adc6898, 0xbfca43da0adc6898, 0x3fd3b2e388254e72, 0x3fed8c554c37f5ab}},
    {{0x3fefae147ae147ae, 0x3fb999999999999a, 0xbfa999999999999a, 0x3f947ae147ae147b}, {0x3fefca9d7c43bd40, 0x3fb9b0a8a279f89c, 0xbfa9b0a8a279f89c, 0x3f948d53b52e607c}},
    {{0xbfb999999999999a, 0x3fee666666666666, 0x3fc999999999999a, 0xbfa999999999999a}, {0xbfba323a179bcdf7, 0x3fef1ba4fc090494, 0x3fca323a179bcdf7, 0xbfaa323a179bcdf7}},
    {{0x3fc999999999999a, 0xbfa999999999999a, 0xbfef0a3d70a3d70a, 0x3fb999999999999a}, {0x3fc9af55a372af78, 0xbfa9af55a372af78, 0xbfef2497d62e418e, 0x3fb9af55a372af78}},
    {{0xbfb26e978d4fdf3b, 0x3fcae147ae147ae1, 0x3fedfbe76c8b4396, 0xbfde147ae147ae14}, {0xbfb133a5c09098e7, 0x3fc915fc637d89a7, 0x3febfb9286241c4b, 0xbfdc12820dcf87c1}},
    {{0x3fe71a9fbe76c8b4, 0x3fed604189374bc7, 0x3fc28f5c28f5c28f, 0x3fee872b020c49ba}, {0x3fde8036b92eee0b, 0x3fe363f29162445d, 0x3fb88086bb0e4c58, 0x3fe4269cb533ecb1}},
    {{0xbfe6f9db22d0e560, 0xbfc49ba5e353f7cf, 0xbfe4395810624dd3, 0xbfe9810624dd2f1b}, {0xbfe24d2c04db1a91, 0xbfc06a4c901f15b0, 0xbfe01bfed037f24e, 0xbfe450abdee218db}},
    {{0x3fe34bc6a7ef9db2, 0x3fd147ae147ae148, 0x3fe1374bc6a7ef9e, 0xbfd3b645a1cac083}, {0x3fe54c5ac0231e78, 0x3fd312b49cc791bc, 0x3fe3009f158fd669, 0xbfd5c1e6af0d6015}},
    {{0x3fd79db22d0e5604, 0xbfe3851eb851eb85, 0x3fe12f1a9fbe76c9, 0x3fd24dd2f1a9fbe7}, {0x3fd93281461d3434, 0xbfe4d3b7dc4b7a3d, 0x3fe255a8fdf1de2f, 0x3fd3879410e13708}},
    {{0xbfc6872b020c49ba, 0x3fa89374bc6a7efa, 0x3fe8b4395810624e, 0x3fd5604189374bc7}, {0xbfca2c7c37546480, 0x3fac8d9ec7fef947, 0x3fecb3b0f109a293, 0x3fd8d5d8c5f470d2}},
    {{0xbfe78d4fdf3b645a, 0xbfe88b4395810625, 0xbfeced916872b021, 0xbfd78d4fdf3b645a}, {0xbfe051f0b0cbb604, 0xbfe101e9c8f01e08, 0xbfe40b99b7c28edf, 0xbfd051f0b0cbb604}},
    {{0xbfe178d4fdf3b646, 0xbfe32b020c49ba5e, 0x3fda7ef9db22d0e5, 0x3fc5810624dd2f1b}, {0xbfe2e0eb47e8cfb9, 0xbfe4b60c6f3dc4f0, 0x3fdca10ac7124912, 0x3fc73c3544cfc495}},
};

// Quat product: a, b
const std::vector<LinalgRow> product_rows = {
    {{0x3fba43da0adc6898, 0xbfca43da0adc6898, 0x3fd3b2e388254e72, 0x3fed8c554c37f5ab, 0x3fefca9d7c43bd40,
      0x3fb9b0a8a279f89c, 0xbfa9b0a8a279f89c, 0x3f948d53b52e607c},
     {0x3fecc3383ff20731, 0x3fd991158e2c782c, 0x3fc645a540788da1, 0xbfa83fb56f17b3f4}},
    {{0x3fefca9d7c43bd40, 0x3fb9b0a8a279f89c, 0xbfa9b0a8a279f89c, 0x3f948d53b52e607c, 0xbfba323a179bcdf7,
      0x3fef1ba4fc090494, 0x3fca323a179bcdf7, 0xbfaa323a179bcdf7},
     {0x3f90d31625522440, 0xbfc78730f830deb1, 0x3fef728ce4c208bf, 0x3f8b5703fca57ae8}},
    {{0xbfba323a179bcdf7, 0x3fef1ba4fc090494, 0x3fca323a179bcdf7, 0xbfaa323a179bcdf7, 0x3fc9af55a372af78,
      0xbfa9af55a372af78, 0xbfef2497d62e418e, 0x3fb9af55a372af78},
     {0xbfee9a75a11a0e24, 0x3fa54a0f0be59a88, 0xbfbe9eaa2f22b9ea, 0x3fd0daa13ec06fad}},
    {{0x3fc9af55a372af78, 0xbfa9af55a372af78, 0xbfef2497d62e418e, 0x3fb9af55a372af78, 0xbfb133a5c09098e7,
      0x3fc915fc637d89a7, 0x3febfb9286241c4b, 0xbfdc12820dcf87c1},
     {0x3faaade186f9ab90, 0xbfb1834c5ee73c78, 0x3fe19e4c7af228d9, 0x3fea9230b008a63c}},
    {{0xbfb133a5c09098e7, 0x3fc915fc637d89a7, 0x3febfb9286241c4b, 0xbfdc12820dcf87c1, 0x3fde8036b92eee0b,
      0x3fe363f29162445d, 0x3fb88086bb0e4c58, 0x3fe4269cb533ecb1},
     {0xbfe8663196c59fce, 0x3fd1f8ac3073abab, 0x3fd7f8c979a5ae18, 0xbfdc95be537b7e20}},
    {{0x3fde8036b92eee0b, 0x3fe363f29162445d, 0x3fb88086bb0e4c58, 0x3fe4269cb533ecb1, 0xbfe24d2c04db1a91,
      0xbfc06a4c901f15b0, 0xbfe01bfed037f24e, 0xbfe450abdee218db},
     {0xbfee9336d539b108, 0xbfd1efe0be7cd7de, 0xbfb7a3245fbb07f4, 0xbf55920b7e407dc0}},
    {{0xbfe24d2c04db1a91, 0xbfc06a4c901f15b0, 0xbfe01bfed037f24e, 0xbfe450abdee218db, 0x3fe54c5ac0231e78,
      0x3fd312b49cc791bc, 0x3fe3009f158fd669, 0xbfd5c1e6af0d6015},
     {0xbfc3bdee9874a5e1, 0xbfc20d786e0df94c, 0xbfd29ea81952fed2, 0x3fede05b160900b2}},
    {{0x3fe54c5ac0231e78, 0x3fd312b49cc791bc, 0x3fe3009f158fd669, 0xbfd5c1e6af0d6015, 0x3fd93281461d3434,
      0xbfe4d3b7dc4b7a3d, 0x3fe255a8fdf1de2f, 0x3fd3879410e13708},
     {0x3fe40c3b36948b38, 0x3fc5134c88f28d16, 0xbfe20d07c0bb4787, 0xbfe062bc9eb544e8}},
    {{0x3fd93281461d3434, 0xbfe4d3b7dc4b7a3d, 0x3fe255a8fdf1de2f, 0x3fd3879410e13708, 0xbfca2c7c37546480,
      0x3fac8d9ec7fef947, 0x3fecb3b0f109a293, 0x3fd8d5d8c5f470d2},
     {0xbfe0cf8eb7abf85c, 0xbfe69630a9435716, 0x3fd8a24fad7dd742, 0xbfd1d60636933d96}},
    {{0xbfca2c7c37546480, 0x3fac8d9ec7fef947, 0x3fecb3b0f109a293, 0x3fd8d5d8c5f470d2, 0xbfe051f0b0cbb604,
      0xbfe101e9c8f01e08, 0xbfe40b99b7c28edf, 0xbfd051f0b0cbb604},
     {0x3fd2f1cb621f7c18, 0xbfe9cab4e64406b8, 0xbfd56b689cf95894, 0x3fd8d9269a8d62cf}},
    {{0xbfe051f0b0cbb604, 0xbfe101e9c8f01e08, 0xbfe40b99b7c28edf, 0xbfd051f0b0cbb604, 0xbfe2e0eb47e8cfb9,
      0xbfe4b60c6f3dc4f0, 0x3fdca10ac7124912, 0x3fc73c3544cfc495},
     {0xbfe2baebc4523560, 0x3fe55204a7d7c95f, 0xbfcb0a1e830a2cce, 0xbfda4cdff8595ee2}},
    {{0xbfe2e0eb47e8cfb9, 0xbfe4b60c6f3dc4f0, 0x3fdca10ac7124912, 0x3fc73c3544cfc495, 0x3fba43da0adc6898,
      0xbfca43da0adc6898, 0x3fd3b2e388254e72, 0x3fed8c554c37f5ab},
     {0xbfe4460c189c79b0, 0xbfda12dd29bb2188, 0x3fe501200488d9fd, 0xbfa5ae94a9d796ac}},
};

// Quat::rotate: q, v
const std::vector<LinalgRow> rotate_rows = {
    {{0x3fba43da0adc6898, 0xbfca43da0adc6898, 0x3fd3b2e388254e72, 0x3fed8c554c37f5ab, 0xc01870a3d70a3d71,
      0xc013a3d70a3d70a4, 0xc01e333333333333},
     {0x3fee361c3da7d3f4, 0xc012d4e25b9efd4e, 0xc0238883ef2f51cf}},
    {{0x3fefca9d7c43bd40, 0x3fb9b0a8a279f89c, 0xbfa9b0a8a279f89c, 0x3f948d53b52e607c, 0x4022dc28f5c28f5c,
      0xc00228f5c28f5c29, 0xbff11eb851eb851f},
     {0x4021acee210505a3, 0x40108c7fd8aa4a94, 0x3f9260dd4a8f2500}},
    {{0xbfba323a179bcdf7, 0x3fef1ba4fc090494, 0x3fca323a179bcdf7, 0xbfaa323a179bcdf7, 0x4019666666666666,
      0xc011c28f5c28f5c3, 0x4023333333333333},
     {0xc01b007b85fa512b, 0xbffa6ec378ae9000, 0xc02462d5b31e9ce0}},
    {{0x3fc9af55a372af78, 0xbfa9af55a372af78, 0xbfef2497d62e418e, 0x3fb9af55a372af78, 0x4013f5c28f5c28f6,
      0x401b28f5c28f5c29, 0x400c3d70a3d70a3d},
     {0xc012d9c0c97a085d, 0xc01df753aa8ad30e, 0x40021ffac9cb4f39}},
    {{0xbfb133a5c09098e7, 0x3fc915fc637d89a7, 0x3febfb9286241c4b, 0xbfdc12820dcf87c1, 0xc0226b851eb851ec,
      0xc01528f5c28f5c29, 0xc01c51eb851eb852},
     {0x400db5094be702ac, 0x40204b02c6068e4a, 0xc02232593449fd70}},
    {{0x3fde8036b92eee0b, 0x3fe363f29162445d, 0x3fb88086bb0e4c58, 0x3fe4269cb533ecb1, 0xc022dc28f5c28f5c,
      0x400251eb851eb852, 0x4004f5c28f5c28f6},
     {0x3fee7d029a337e90, 0xc01a9369ac1bd51a, 0x401dedc89327886f}},
    {{0xbfe24d2c04db1a91, 0xbfc06a4c901f15b0, 0xbfe01bfed037f24e, 0xbfe450abdee218db, 0xc0090a3d70a3d70a,
      0x3ff147ae147ae148, 0x400b851eb851eb85},
     {0x3fe23149a31539ec, 0xc012c00e7ac5b093, 0x3fe6a399aa588518}},
    {{0x3fe54c5ac0231e78, 0x3fd312b49cc791bc, 0x3fe3009f158fd669, 0xbfd5c1e6af0d6015, 0xc00c666666666666,
      0xc01e3d70a3d70a3d, 0xc010ae147ae147ae},
     {0xc021d64449677d85, 0x3ff21b7a8151ab00, 0xc0041e898fa40233}},
    {{0x3fd93281461d3434, 0xbfe4d3b7dc4b7a3d, 0x3fe255a8fdf1de2f, 0x3fd3879410e13708, 0x3fe0000000000000,
      0xbfdb851eb851eb85, 0x3ff970a3d70a3d71},
     {0x3fca311153d9a239, 0xbffa9e5e9ac6434c, 0x3fd90ff8019e4f1c}},
    {{0xbfca2c7c37546480, 0x3fac8d9ec7fef947, 0x3fecb3b0f109a293, 0x3fd8d5d8c5f470d2, 0x4004666666666666,
      0xc014a3d70a3d70a4, 0xc008cccccccccccd},
     {0x4009268b3ba11a22, 0x4011f4710d37ee15, 0xc00c842e3256a257}},
    {{0xbfe051f0b0cbb604, 0xbfe101e9c8f01e08, 0xbfe40b99b7c28edf, 0xbfd051f0b0cbb604, 0xc00651eb851eb852,
      0x401051eb851eb852, 0xc014851eb851eb85},
     {0xc00645f73f16f58c, 0xc016eb47c4ce0ef5, 0x400981c1282d4b8b}},
    {{0xbfe2e0eb47e8cfb9, 0xbfe4b60c6f3dc4f0, 0x3fdca10ac7124912, 0x3fc73c3544cfc495, 0x3ffd70a3d70a3d71,
      0xbffd70a3d70a3d71, 0x3ff999999999999a},
     {0xc0061e1ac94fad08, 0x3ff4c219983a3462, 0x3fb105df51c58c20}},
};

// Sym3::rotated_diagonal: q, d
const std::vector<LinalgRow> rotated_diagonal_rows = {
    {{0x3fba43da0adc6898, 0xbfca43da0adc6898, 0x3fd3b2e388254e72, 0x3fed8c554c37f5ab, 0x400a28f5c28f5c29,
      0x4011db22d0e56042, 0x3fe3126e978d4fdf},
     {0x400b96502ee096d7, 0x400dfaed9fee63fe, 0x3ff2253276dceb98, 0xbfeaf2faec2c2313, 0x3fe6b42dd77415ce,
      0x3fea150c1cb4bef2}},
    {{0x3fefca9d7c43bd40, 0x3fb9b0a8a279f89c, 0xbfa9b0a8a279f89c, 0x3f948d53b52e607c, 0x3ff483126e978d50,
      0x3fe1e353f7ced917, 0x4006395810624dd3},
     {0x3ff443061cf03a84, 0x3fe2f76e85cd2fd9, 0x4006145795b66187, 0x3fc329f58247ce05, 0x3fc1a83004492d55,
      0x3fb86b607c57b07f}},
    {{0xbfba323a179bcdf7, 0x3fef1ba4fc090494, 0x3fca323a179bcdf7, 0xbfaa323a179bcdf7, 0x40083f7ced916873,
      0x3ff9a1cac083126f, 0x400b83126e978d50},
     {0x4007f372cc321378, 0x3fff26436c5bb916, 0x40090ce03a0a8ef8, 0x3fca4a63c03c683b, 0x3fc405b0df0fbee0,
      0xbfe553b42cf0fd44}},
    {{0x3fc9af55a372af78, 0xbfa9af55a372af78, 0xbfef2497d62e418e, 0x3fb9af55a372af78, 0x3ff0353f7ced9168,
      0x40095a1cac083127, 0x40125a1cac083127},
     {0x3ffa72a4f2869d7b, 0x400896c5b514aa9d, 0x40102c6eca1bb166, 0xbfdcd1fc22520205, 0xbff41f692aaf1e29,
      0xbfba2eab21874c76}},
    {{0xbfb133a5c09098e7, 0x3fc915fc637d89a7, 0x3febfb9286241c4b, 0xbfdc12820dcf87c1, 0x4006d916872b020c,
      0x40124ed916872b02, 0x400fb4395810624e},
     {0x400f25392d521b0d, 0x400b8d5b70493612, 0x40103c36b757349e, 0xbfe8dfe2f8705402, 0x3fcc0f97024267e8,
      0xbfb5c2893f10f240}},
    {{0x3fde8036b92eee0b, 0x3fe363f29162445d, 0x3fb88086bb0e4c58, 0x3fe4269cb533ecb1, 0x3fc978d4fdf3b646,
      0x3ffd604189374bc7, 0x40009fbe76c8b439},
     {0x3ffe99a908fa7231, 0x3ff184ebd1495c33, 0x3ff1b0443c435c9a, 0xbfd87f2601dc6262, 0x3fcdd48b54b12a02,
      0x3fe947725258dd6c}},
    {{0xbfe24d2c04db1a91, 0xbfc06a4c901f15b0, 0xbfe01bfed037f24e, 0xbfe450abdee218db, 0x400574bc6a7ef9db,
      0x3ffc24dd2f1a9fbe, 0x3feeb020c49ba5e3},
     {0x3ff849d29165ab54, 0x400059dcf58ce094, 0x3ffd68d9e9e6f9f5, 0x3fe5f91b038d04ea, 0xbf8363feafdd5cf0,
      0x3fdcbd04b61ae1fa}},
    {{0x3fe54c5ac0231e78, 0x3fd312b49cc791bc, 0x3fe3009f158fd669, 0xbfd5c1e6af0d6015, 0x3ff1f3b645a1cac1,
      0x3ff4083126e978d5, 0x40018d4fdf3b645a},
     {0x3ff9362fc61f8264, 0x3ffdd5b1b501de76, 0x3ff20aa5afe0ab71, 0x3fdc968890f7d23c, 0xbfa9c59c1bd14a34,
      0xbfa8454ded3e5f56}},
    {{0x3fd93281461d3434, 0xbfe4d3b7dc4b7a3d, 0x3fe255a8fdf1de2f, 0x3fd3879410e13708, 0x40043f7ced916873,
      0x3fe07ae147ae147b, 0x3fdac083126e978d},
     {0x3ff06bcbd010e8f0, 0x3fde57f0d67dec61, 0x3fff6ac33de51cfe, 0x3fc5d316193f4ddd, 0xbfeb8b4920cd8028,
      0xbfd2c88d2c680a8c}},
    {{0xbfca2c7c37546480, 0x3fac8d9ec7fef947, 0x3fecb3b0f109a293, 0x3fd8d5d8c5f470d2, 0x40125a1cac083127,
      0x400149ba5e353f7d, 0x3ff0cccccccccccd},
     {0x4007b4c755099fbb, 0x40097ebec5f148ef, 0x3ffa61a803623f0a, 0xbfed31adeda6b4a9, 0x3fee101d91ae6013,
      0xbfedd1248fe2cb77}},
    {{0xbfe051f0b0cbb604, 0xbfe101e9c8f01e08, 0xbfe40b99b7c28edf, 0xbfd051f0b0cbb604, 0x3fed374bc6a7ef9e,
      0x3fe126e978d4fdf4, 0x40139cac083126e9},
     {0x4010cb3bdb6a6cc4, 0x3ff88eb32e4eda21, 0x3fe3cc5049150a6c, 0x3ff7fb62178189d7, 0xbfd8c326e47800f6,
      0xbfa012841c9a3a0c}},
    {{0xbfe2e0eb47e8cfb9, 0xbfe4b60c6f3dc4f0, 0x3fdca10ac7124912, 0x3fc73c3544cfc495, 0x3fd2f1a9fbe76c8b,
      0x3fbeb851eb851eb8, 0x400b3b645a1cac08},
     {0x400053681fe0a837, 0x3fe6a8dd0cf25f5a, 0x3ff123798bb1050d, 0x3fec016fa9dfde62, 0x3ff5982c13d66ec2,
      0x3fe2f17de5f957f4}},
};

// Quat::from_basis: the three columns
const std::vector<LinalgRow> from_basis_rows = {
    {{0x3fe73dfa9c4b73e0, 0x3fe0d79435e50d78, 0x3fdc4b73dfa9c4b5, 0xbfe3896e7bf53896, 0x3fe9435e50d79436,
      0x3fb02b1da46102b0, 0xbfd435e50d79435d, 0xbfd435e50d79435d, 0x3feca1af286bca1b},
     {0x3fba43da0adc6899, 0xbfca43da0adc6899, 0x3fd3b2e388254e72, 0x3fed8c554c37f5ae}},
    {{0x3fef31c19c7cc706, 0x3fc943cd78650f36, 0xbfba8dcae46a372c, 0x3fc9c7cc70671f32, 0xbfef5467bd96eb38,
      0x3f9e86295a13b23e, 0xbfb87dcf0461f73c, 0xbfa993000d3318cd, 0xbfefd026c618da34},
     {0x3fefca9d7c43bd42, 0x3fb9b0a8a279f89e, 0xbfa9b0a8a279f89e, 0x3f948d53b52e607d}},
    {{0xbfef298cbba4dbd0, 0xbfcc25875f298cbc, 0x3fad7ca632ee936f, 0xbfc6c90c101571ee, 0x3feca632ee936f3f,
      0x3fda22d9218202af, 0xbfc218202ae3da79, 0x3fd8cbba4dbcfbfb, 0xbfed26de7dfd51c2},
     {0xbfba323a179bcdf7, 0x3fef1ba4fc090494, 0x3fca323a179bcdf7, 0xbfaa323a179bcdf7}},
    {{0xbfecc75b7bd9dc3a, 0xbfcb92f0e61346a9, 0xbfd85a4c61ed22e4, 0x3fc66b8345d640a1, 0xbfef31d6def6770e,
      0x3fc1a70aab3767da, 0xbfd9a427c9fc6466, 0x3fad60bdaaf56f2b, 0x3fed430dc2df94cc},
     {0xbfc9af55a372af77, 0x3fa9af55a372af77, 0x3fef2497d62e418f, 0xbfb9af55a372af77}},
    {{0xbfe365cf3df80c6c, 0xbfe9641222d8ba12, 0x3fabdbbdbb4994fa, 0x3fe7b48cc0eb3d28, 0xbfe13a7baaeab0da,
      0x3fd9b58d44d46281, 0xbfd2864771c18fcc, 0x3fd229fb45580297, 0x3fed40b9356e0491},
     {0xbfb133a5c09098e9, 0x3fc915fc637d89a9, 0x3febfb9286241c4d, 0xbfdc12820dcf87c3}},
    {{0x3fcfa86470338548, 0x3fe656dd8ffee7f1, 0xbfe5806535cbbf04, 0x3fdd3fd64dc73326, 0x3fe0e0b564cb5148,
      0x3fe6eb25a946a4e7, 0x3feb570fca09bc9a, 0xbfdefd73f75d912e, 0xbfc824126875eba8},
     {0x3fde8036b92eee0b, 0x3fe363f29162445d, 0x3fb88086bb0e4c59, 0x3fe4269cb533ecb1}},
    {{0x3fdd74b75c6a3d68, 0x3fe925e840ec09de, 0x3fda6e91a8f85c17, 0xbfdf850da5f19c0c, 0xbfc49d177d764940,
      0x3feb5e7ed17e3eb8, 0x3fe7a31a98567a1a, 0xbfe31afc2245bd06, 0x3fd406e60ed21498},
     {0x3fe24d2c04db1a92, 0x3fc06a4c901f15b0, 0x3fe01bfed037f24f, 0x3fe450abdee218d8}},
    {{0x3fbdfb2b8f821f98, 0xbf7ce20b895ed380, 0x3fefc76bf321b3da, 0x3fe99d562d03a75b, 0xbfe2eb5471e3920c,
      0xbfb93d7c5ed584e4, 0x3fe2cf931c24bd1e, 0x3fe9cea3a99e877e, 0xbfb047da6964d2c0},
     {0x3fe54c5ac0231e78, 0x3fd312b49cc791bc, 0x3fe3009f158fd669, 0xbfd5c1e6af0d6014}},
    {{0xbfe01ec4063305c0, 0xbfc4d6f023c871a8, 0x3feb25cea89416ae, 0xbfeb96d12412e6a8, 0x3fa11dc5053404c0,
      0xbfe02d505d3f9652, 0x3fab9e9374a222b8, 0xbfef8e0ec72133e2, 0xbfc41f6828650310},
     {0xbfd93281461d3433, 0x3fe4d3b7dc4b7a3d, 0xbfe255a8fdf1de2f, 0xbfd3879410e13708}},
    {{0xbfe3afc1eb985eaa, 0x3fe58bbd206bb480, 0xbfda3f07267ff753, 0xbfe70169499b36e8, 0xbfe629de508424ae,
      0xbfae089847aac0f4, 0xbfd4b4c55ba2eb4b, 0x3fd08f33898a7ea8, 0x3fed1ffa7892e7e0},
     {0xbfca2c7c37546482, 0x3fac8d9ec7fef94a, 0x3fecb3b0f109a295, 0x3fd8d5d8c5f470d4}},
    {{0xbfd66233742e6eb8, 0x3feb92244fd4703e, 0x3fd78b80a9d12396, 0x3fcc7f89497c07a6, 0xbfd3851b72843ae8,
      0x3feda17b73e3aa20, 0x3fed1ec3a6024adf, 0x3fd9f7ecde52e008, 0xbfb5ccb0524c70f0},
     {0x3fe051f0b0cbb605, 0x3fe101e9c8f01e09, 0x3fe40b99b7c28ee0, 0x3fd051f0b0cbb604}},
    {{0xbfce76d465c8e028, 0x3feda25a910bca35, 0xbfd2bdcef37e2bca, 0x3fe33d8be3419db1, 0xbfb8a74e9cc40220,
      0xbfe9621cea9bc0ca, 0xbfe868b83b11fac9, 0xbfd759dd514ec1f4, 0xbfe115a19c33ef2c},
     {0x3fe2e0eb47e8cfba, 0x3fe4b60c6f3dc4ef, 0xbfdca10ac7124914, 0xbfc73c3544cfc496}},
};
// clang-format on

TEST(Linalg, QuaternionOperationsMatchTheReferenceGroupingsBitForBit) {
    for (std::size_t i = 0; i < normalized_rows.size(); ++i) {
        const Quat q = quat_at(normalized_rows[i], 0).normalized();
        expect_bits(normalized_rows[i], {q.x, q.y, q.z, q.w}, i);
    }
    for (std::size_t i = 0; i < product_rows.size(); ++i) {
        const Quat q = quat_at(product_rows[i], 0) * quat_at(product_rows[i], 4);
        expect_bits(product_rows[i], {q.x, q.y, q.z, q.w}, i);
    }
    for (std::size_t i = 0; i < rotate_rows.size(); ++i) {
        const Vec3 v = quat_at(rotate_rows[i], 0).rotate(vec_at(rotate_rows[i], 4));
        expect_bits(rotate_rows[i], {v.x, v.y, v.z}, i);
    }
    for (std::size_t i = 0; i < rotated_diagonal_rows.size(); ++i) {
        const LinalgRow& row = rotated_diagonal_rows[i];
        const Sym3 m = Sym3::rotated_diagonal(quat_at(row, 0), vec_at(row, 4));
        expect_bits(row, {m.xx, m.yy, m.zz, m.xy, m.xz, m.yz}, i);
    }
    // One basis per branch: w, x, y and z the largest component in turn.
    for (std::size_t i = 0; i < from_basis_rows.size(); ++i) {
        const LinalgRow& row = from_basis_rows[i];
        const Quat q = Quat::from_basis(vec_at(row, 0), vec_at(row, 3), vec_at(row, 6));
        expect_bits(row, {q.x, q.y, q.z, q.w}, i);
    }
}

TEST(Linalg, DotAndTensorProductsAddTheFirstTwoTermsFirst) {
    // 1e16 − 1e16 + 1 is 1 only when the first two terms meet first.
    const Vec3 a{Fixed(1e16), Fixed(-1e16), Fixed(1.0)};
    const Vec3 ones{Fixed(1.0), Fixed(1.0), Fixed(1.0)};
    EXPECT_EQ(a.dot(ones).to_f64(), 1.0);
    EXPECT_EQ(ones.dot(a).to_f64(), 1.0);
    const Sym3 m{Fixed(1e16), Fixed(-1e16), Fixed(1.0), Fixed(-1e16), Fixed(1.0), Fixed(1.0)};
    // Rows: (1e16, −1e16, 1), (−1e16, −1e16, 1), (1, 1, 1).
    const Vec3 mv = m * ones;
    EXPECT_EQ(mv.x.to_f64(), 1.0);
    EXPECT_EQ(mv.y.to_f64(), -2e16 + 1.0);
    EXPECT_EQ(mv.z.to_f64(), 3.0);
    const Vec3 c = Vec3{Fixed(1.0), Fixed(0.0), Fixed(0.0)}.cross({Fixed(0.0), Fixed(1.0), Fixed(0.0)});
    EXPECT_EQ(c, (Vec3{Fixed(0.0), Fixed(0.0), Fixed(1.0)}));
}

TEST(Linalg, NormalizedGivesZeroForVectorsNoLongerThanTwoToTheMinus24) {
    const Fixed tiny(5.960464477539063e-8);  // 2^-24
    EXPECT_EQ((Vec3{tiny, Fixed(0.0), Fixed(0.0)}.normalized()), Vec3{});
    EXPECT_EQ(Vec3{}.normalized(), Vec3{});
    const Vec3 above = Vec3{Fixed(0.0), Fixed(-2.0 * tiny.to_f64()), Fixed(0.0)}.normalized();
    EXPECT_EQ(above, (Vec3{Fixed(0.0), Fixed(-1.0), Fixed(0.0)}));
    const Vec3 v = Vec3{Fixed(3.0), Fixed(4.0), Fixed(0.0)}.normalized();
    EXPECT_EQ(v.x.to_f64(), 3.0 * (1.0 / 5.0));  // scaled by the reciprocal, not divided
    EXPECT_EQ(v.y.to_f64(), 4.0 * (1.0 / 5.0));
}

TEST(Linalg, IdentityCasesAreExact) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    EXPECT_EQ(Quat::from_basis({one, zero, zero}, {zero, one, zero}, {zero, zero, one}), Quat::identity());
    const Sym3 m = Sym3::rotated_diagonal(Quat::identity(), {Fixed(1.0), Fixed(2.0), Fixed(3.0)});
    EXPECT_EQ(m, (Sym3{Fixed(1.0), Fixed(2.0), Fixed(3.0), zero, zero, zero}));
    const Quat q{Fixed(0.0), Fixed(0.0), Fixed(1.0), Fixed(0.0)};  // half a turn about z
    EXPECT_EQ(q.rotate({Fixed(1.0), Fixed(2.0), Fixed(3.0)}), (Vec3{Fixed(-1.0), Fixed(-2.0), Fixed(3.0)}));
    EXPECT_EQ(q * q.conjugate(), Quat::identity());
}

TEST(Linalg, FailuresStopWithTheirMessages) {
    const float f_inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {"zero quaternion", [] { (void)Quat{}.normalized(); },
         "quaternion collapsed to zero: Quat { x: 0.000000, y: 0.000000, z: 0.000000, w: 0.000000 }"},
        {"quaternion at 2^-16",
         [] {
             (void)Quat{Fixed(0.0), Fixed(1.52587890625e-5), Fixed(0.0), Fixed(0.0)}.normalized();
         },
         "quaternion collapsed to zero: Quat { x: 0.000000, y: 0.000015, z: 0.000000, w: 0.000000 }"},
        {"non-number quaternion",
         [] {
             (void)Quat{Fixed(std::numeric_limits<double>::quiet_NaN()), Fixed(0.0), Fixed(0.0), Fixed(1.0)}
                 .normalized();
         },
         "sqrt of negative NaN"},
        {"Vec3::from_f32", [f_inf] { (void)Vec3::from_f32(1.0f, -f_inf, 0.0f); },
         "from_f32 of a non-finite value"},
        {"Vec3::normalized of a non-number",
         [] {
             (void)Vec3{Fixed(std::numeric_limits<double>::quiet_NaN()), Fixed(0.0), Fixed(0.0)}.normalized();
         },
         "sqrt of negative NaN"},
    };
    for (const auto& c : cases) {
        common::PanicCatcher catcher;
        try {
            c.action();
            ADD_FAILURE() << c.what << " returned";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(caught.what(), c.message) << c.what;
        }
    }
}

TEST(Linalg, DebugFormsNameEveryFieldWithSixDecimals) {
    const Vec3 v{Fixed(1.0), Fixed(-0.5), Fixed(1.0 / 3.0)};
    EXPECT_EQ(v.debug(), "Vec3 { x: 1.000000, y: -0.500000, z: 0.333333 }");
    EXPECT_EQ(v.debug_pretty(), "Vec3 {\n    x: 1.000000,\n    y: -0.500000,\n    z: 0.333333,\n}");
    const Quat q{Fixed(0.0), Fixed(0.25), Fixed(-0.125), Fixed(2.0)};
    EXPECT_EQ(q.debug(), "Quat { x: 0.000000, y: 0.250000, z: -0.125000, w: 2.000000 }");
    EXPECT_EQ(q.debug_pretty(),
              "Quat {\n    x: 0.000000,\n    y: 0.250000,\n    z: -0.125000,\n    w: 2.000000,\n}");
}

}  // namespace
}  // namespace game::sim
