# Sourced by the benchmark scripts. book_folder CLI DIR FILE...: makes DIR
# hold a link to each FILE under its name in lower case (as the postal
# service's archives name their lists), and builds the address book there
# (quelbin.sqlite) so that no timed run builds it.
book_folder() {
  local cli="$1" dir="$2"
  shift 2
  mkdir -p "$dir"
  local file
  for file in "$@"; do
    ln -sf "$file" "$dir/$(basename "$file" | tr '[:upper:]' '[:lower:]')"
  done
  "$cli" -q -d "$dir" --columns code </dev/null >/dev/null
}
