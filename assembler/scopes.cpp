/*
 * Turns a label as written into the key under which the flat label table holds it. The name's
 * first characters decide its kind: a global name is its own key unless an alias replaces it, a
 * local one is prefixed with the current zone, a cheap one with the last global label, and an
 * anonymous run gets a count and its zone. Definitions raise that count and references just read
 * it, so lines must be handled in source order after begin_scopes. A returned view may point into
 * the caller's store, the written text or the alias map, and lasts no longer than its source.
 */
#include "assembler/scopes.h"

#include "assembler/state.h"
#include "text/ascii.h"

namespace tavro::assembler {

namespace {

// "_" stands in names as a letter does, as in ACME.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_alnum(char c) { return is_letter(c) || (c >= '0' && c <= '9'); }

bool all_alnum(std::string_view text) {
  for (char c : text)
    if (!is_alnum(c)) return false;
  return true;
}

// Also true for empty text; name_kind has turned that away before it asks.
bool run_of(std::string_view text, char c) { return text.find_first_not_of(c) == text.npos; }

// "-" in zone 2, the third of them: "-#3@zone2". A written name never
// holds "#", so no key of this form is a global name.
std::string& anonymous_prefix(const State& state, std::string_view written, std::string& store) {
  store.assign(written);
  store += "@zone";
  store += std::to_string(state.zone);
  return store;
}

std::string_view anonymous_key(std::string_view written, i32 count, i32 zone, std::string& store) {
  store.assign(written);
  store += '#';
  store += std::to_string(count);
  store += "@zone";
  store += std::to_string(zone);
  return store;
}

std::string_view scoped_key(const State& state, NameKind kind, std::string_view written,
                            std::string& store) {
  if (kind == NameKind::local) {
    // ".loop" in zone 3: "zone3.loop".
    store = "zone";
    store += std::to_string(state.zone);
    store += written;
  } else {
    // "@x" after LOOP: "LOOP@x" (before any global label: "@x").
    store.clear();
    // Outside 1 to NUMLABELS no entry is read, and the name alone becomes the key.
    if (state.scopes.global > 0 && state.scopes.global <= state.symbols.NUMLABELS)
      store = state.symbols.LABELS[static_cast<std::size_t>(state.scopes.global)].LABEL();
    store += written;
  }
  return store;
}

// The caller's symbol where `key` is a parameter by reference.
std::string_view aliased(const State& state, std::string_view key) {
  // One step only: the target found is not looked up again as an alias.
  auto found = state.scopes.aliases.find(std::string(key));
  return found == state.scopes.aliases.end() ? key : std::string_view(found->second);
}

}  // namespace

NameKind name_kind(std::string_view written) {
  if (written.empty()) return NameKind::malformed;
  char first = written[0];
  if (is_letter(first)) return all_alnum(written) ? NameKind::global : NameKind::malformed;
  if (first == '-' || first == '+') {
    if (!run_of(written, first)) return NameKind::malformed;
    return first == '-' ? NameKind::backward : NameKind::forward;
  }
  // The size test must precede written[1]: a lone "." or "@" is malformed, and so is ".1", as a
  // letter must follow.
  if ((first == '.' || first == '@') && written.size() >= 2 && is_letter(written[1]) &&
      all_alnum(written.substr(1)))
    return first == '.' ? NameKind::local : NameKind::cheap;
  return NameKind::malformed;
}

bool scope_word(std::string_view word) {
  std::string upper = text::ascii_upper(word);
  return upper == "!ZONE" || upper == "!ZN" || upper == "!SET";
}

void begin_scopes(State& state) {
  state.zone = 0;
  state.scopes.anonymous.clear();
  state.scopes.global = 0;
  state.scopes.zones = 0;
  state.scopes.aliases.clear();
}

// The counter never goes back when a caller restores state.zone: after zone 2 closes back into
// zone 1, the next zone is 3, so local keys of different zones stay apart.
void open_zone(State& state) { state.zone = ++state.scopes.zones; }

std::string_view scoped_defined_key(State& state, std::string_view written, std::string& store) {
  NameKind kind = name_kind(written);
  switch (kind) {
    case NameKind::global: return aliased(state, written);
    case NameKind::malformed: return written;
    case NameKind::local:
    case NameKind::cheap: {
      std::string_view key = scoped_key(state, kind, written, store);
      return state.scopes.aliases.empty() ? key : aliased(state, key);
    }
    case NameKind::backward:
    case NameKind::forward: {
      // A run not met before starts at 0, so the first "-" in zone 0 becomes "-#1@zone0"; "--" has
      // its own count.
      i32& count = state.scopes.anonymous[anonymous_prefix(state, written, store)];
      ++count;
      return anonymous_key(written, count, state.zone, store);
    }
  }
  return written;
}

std::string_view referenced_key(const State& state, std::string_view written, std::string& store) {
  NameKind kind = name_kind(written);
  switch (kind) {
    case NameKind::global: return state.scopes.aliases.empty() ? written : aliased(state, written);
    case NameKind::malformed: return written;
    case NameKind::local:
    case NameKind::cheap: {
      std::string_view key = scoped_key(state, kind, written, store);
      return state.scopes.aliases.empty() ? key : aliased(state, key);
    }
    case NameKind::backward:
    case NameKind::forward: {
      auto found = state.scopes.anonymous.find(anonymous_prefix(state, written, store));
      // After two "+" definitions in zone 0, a reference to "+" gives "+#3@zone0", the key the
      // third definition will get, while "-" after two gives "-#2@zone0".
      i32 count = found == state.scopes.anonymous.end() ? 0 : found->second;
      // No "-" met yet: "-#0", which nothing defines.
      if (kind == NameKind::forward) ++count;
      return anonymous_key(written, count, state.zone, store);
    }
  }
  return written;
}

}  // namespace tavro::assembler
