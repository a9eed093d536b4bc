#pragma once

#include <string>
#include <string_view>

// Character-level helpers for the query language: folding with a per-character memo and a
// shortcut for plain ASCII text, and the compact form written into a reused buffer.
namespace quorvel_core::search::detail {

// `transcript::fold`, written into `out`. Folding works character by character (marks, the
// only characters that reorder under decomposition, are dropped), so ASCII is lower-cased in
// place and every other character is folded once per thread and remembered.
void fold_into(std::string_view text, std::string& out);
void fold_append(std::string_view text, std::string& out);
std::string fold(std::string_view text);

// `compact`, written into `out`.
void compact_into(std::string_view text, std::string& out);

}  // namespace quorvel_core::search::detail
