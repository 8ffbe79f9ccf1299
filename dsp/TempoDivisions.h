#pragma once
// Tempo-synced divisions: the sixteen LFO cycle lengths chosen by `curve` and
// the twelve delay lengths chosen by `scrub` and `heft`, with their names and
// lengths in beats (one beat is a quarter note).

#include <array>
#include <cstddef>
#include <string_view>

// LFO cycle divisions, slowest first. Row 10 is the quarter-note triplet,
// 2/3 beat: a triplet lasts two thirds of the straight value before it, as
// "1/8T" and "1/16T" do here and "1/4T" does in the delay table.
inline constexpr std::array<std::string_view, 16> syncDivisionNames = {
    "8 bar", "4 bar", "3 bar", "2 bar", "3/2",  "1 bar", "3/4",   "1/2",
    "3/8",   "1/4",   "1/4T",  "1/8",   "1/8T", "1/16",  "1/16T", "1/32"};
inline constexpr std::array<double, 16> syncDivisionBeats = {
    32.0, 16.0, 12.0,      8.0, 6.0,       4.0,  3.0,       2.0,
    1.5,  1.0,  2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// Delay divisions, shortest first; a trailing T marks a triplet, 3/32, 3/16
// and 3/8 are dotted.
inline constexpr std::array<std::string_view, 12> delayDivisionNames = {
    "1/32", "1/16T", "1/16", "1/8T", "3/32", "1/8", "1/4T", "3/16", "1/4", "1/2T", "3/8", "1/2"};
inline constexpr std::array<double, 12> delayDivisionBeats = {
    0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5, 2.0};

// Index into the sync tables for a `curve` value: round(15 c), halves away
// from zero, limited to 0 ... 15; a value that is not a number gives 0.
std::size_t syncDivisionIndex(double curve) noexcept;

// The delay division picked for a knob value at a tempo: among the divisions
// no longer than one second, the one the value spreads to (0 shortest,
// 1 longest). Returns -1 when no division fits (tempo below 7.5 BPM or not
// a number).
int delayDivisionIndex(float value, double tempo) noexcept;
