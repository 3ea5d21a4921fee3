# shellcheck shell=bash
# The French catalog of what the programs say to people, and where lupdate
# finds those texts.
TRANSLATIONS=platform/translations/cvd-operator_fr.ts
TRANSLATED_FOLDERS=(app window automaton platform tools/probe link)

# translations_update CATALOG: CATALOG with every text of the sources, the
# translations it had kept, and none that no source has any more.
translations_update() {
  /usr/lib/qt6/bin/lupdate -silent -locations none -no-obsolete -source-language en -target-language fr \
    "${TRANSLATED_FOLDERS[@]}" -ts "$1"
}

# translations_check: every text for people goes through the translation
# system, and the catalog has each of them, translated, and no other.
translations_check() {
  git ls-files "${TRANSLATED_FOLDERS[@]}" | grep -E '[.](cpp|h)$' | xargs python3 scripts/lib/untranslated.py || {
    echo "texts for people outside QCoreApplication::translate (above); or say why on the line: // untranslated: ..." >&2
    return 1
  }
  local fresh
  fresh=$(mktemp --suffix=.ts)
  cp "$TRANSLATIONS" "$fresh"
  translations_update "$fresh"
  if ! cmp -s "$TRANSLATIONS" "$fresh"; then
    diff -u "$TRANSLATIONS" "$fresh" >&2 || true
    rm -f "$fresh"
    echo "$TRANSLATIONS lags the sources: run scripts/translations, then translate what it marks unfinished" >&2
    return 1
  fi
  rm -f "$fresh"
  if grep -n 'type="unfinished"' "$TRANSLATIONS" >&2; then
    echo "$TRANSLATIONS has texts not yet translated (above)" >&2
    return 1
  fi
}
