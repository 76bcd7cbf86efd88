#!/bin/sh
# Every program a test script runs (tests/e2e/*.sh, tests/scripts/*.sh) is named in
# scripts/packages.list, comes with an Essential package (there on every Debian system), or
# is checked by the script itself, which then skips with status 77 naming it. On a fresh
# machine setup-deps.sh installs only what the list names, so a program missing from it
# fails there and nowhere else. Then the check on fixtures: a script running an unlisted
# program, the same script skipping without it, and install_tree.sh with groff unlisted.
#   deps_programs.sh BUILD_DIR SOURCE_DIR
set -u
source_dir=$(cd "$2" && pwd)
command -v dpkg-query >/dev/null 2>&1 || { echo "no dpkg-query here to tell Essential packages: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-deps-programs.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
: >"$work/essential"

cat >"$work/words.awk" <<'AWK'
# Prints the words in command position of a shell script as "WORD FILE:LINE", and the
# functions it defines as "function NAME". Heredoc bodies, comments and quoted text are
# skipped, so words inside strings are not taken for commands.
#
# Blanks quoted text to "Q" and drops comments, keeping the code of command substitutions
# inside double quotes. The state carries over to the next line, as a quoted text may span
# lines: st[depth] is "'" or "\"" inside quotes, "c" in code; pd[depth] counts the open
# parentheses of a substitution begun inside double quotes.
function blank_quotes(s,   out, i, c) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (st[d] == "c") {
      if (c == "\\") { out = out " "; i++; continue }
      if (c == "'" || c == "\"") { d++; st[d] = c; out = out "Q"; continue }
      if (c == "#" && (i == 1 || substr(s, i - 1, 1) ~ /[ \t;|&(]/)) break
      if (c == "(") pd[d]++
      if (c == ")" && d > 0 && --pd[d] < 0) { d--; out = out ")"; continue }
      out = out c
    } else if (st[d] == "\"") {
      if (c == "\\") { i++; continue }
      if (c == "\"") { d--; continue }
      if (c == "$" && substr(s, i + 1, 1) == "(" && substr(s, i + 2, 1) != "(") {
        d++; st[d] = "c"; pd[d] = 0; out = out "$("; i++; continue
      }
    } else if (c == "'") d--
  }
  return out
}
BEGIN { heredoc = ""; d = 0; st[0] = "c"; pd[0] = 0 }
{
  line = $0
  if (heredoc != "") { t = line; sub(/^\t+/, "", t); if (t == heredoc) heredoc = ""; next }
  if (match(line, /<<-?[ \t]*['"]?[A-Za-z_][A-Za-z0-9_]*['"]?/)) {
    h = substr(line, RSTART, RLENGTH); sub(/^<<-?[ \t]*['"]?/, "", h); sub(/['"]$/, "", h); heredoc = h
  }
  s = blank_quotes(line)
  gsub(/\$\(\([^)]*\)\)/, " X ", s)
  gsub(/\$\{[^}]*\}/, " X ", s)
  # a case pattern ("a|b)") before the commands of its branch
  if (s !~ /^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\(\)/ && match(s, /^[ \t]*[(]?[^ \t();]+[)]/))
    s = substr(s, RLENGTH + 1)
  gsub(/\(\([^)]*\)\)/, " ; ", s)
  if (match(s, /^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\(\)/)) {
    f = substr(s, RSTART, RLENGTH); sub(/^[ \t]*/, "", f); sub(/[ \t]*\(\)$/, "", f); print "function " f
  }
  gsub(/[<>]&/, ">", s)
  gsub(/\$\(|`|\(|\)|\{|\}|&&|\|\||;;|[;|&!]/, " ; ", s)
  n = split(s, w, /[ \t]+/)
  start = 1
  for (i = 1; i <= n; i++) {
    x = w[i]
    if (x == "") continue
    if (x == ";") { start = 1; continue }
    if (!start) continue
    if (x ~ /^[A-Za-z_][A-Za-z0-9_]*=/) continue            # an assignment before the command
    if (x ~ /^(then|do|else|elif|if|while|until|exec|nohup|setsid|time|in)$/) continue
    if (x ~ /^[0-9]*[<>]+$/) { i++; continue }                # a redirection, its target next
    if (x ~ /^[0-9]*[<>]/) continue                           # a redirection with its target
    start = 0
    if (x ~ /^(timeout|env|xargs|setpriv|sudo|chroot|nice|ionice|stdbuf)$/) {
      print x, FILENAME ":" FNR
      # the command these run: skip their options, assignments and (timeout) the duration
      for (i++; i <= n; i++) {
        y = w[i]
        if (y == ";" ) { start = 1; break }
        if (y ~ /^-/ || y ~ /^[A-Za-z_][A-Za-z0-9_]*=/ || (x == "timeout" && y ~ /^[0-9.]+[smhd]?$/) || y == "") continue
        if (x == "chroot" && y !~ /^[a-z]/) continue
        i--; start = 1; break
      }
      continue
    }
    if (x ~ /^[A-Za-z][A-Za-z0-9._+-]*$/) print x, FILENAME ":" FNR
  }
}
AWK

builtins=" Q X . : [ alias bg break builtin caller cd command continue declare dirs disown echo enable
  eval exec exit export false fg getopts hash jobs kill let local mapfile popd printf pushd pwd
  read readarray readonly return set shift shopt source suspend test times trap true type
  typeset ulimit umask unalias unset wait for case esac done fi select function "
builtins=" $(echo $builtins) "  # Q and X: what words.awk leaves of quoted text and expansions

# learn_essential WORD...: notes "WORD yes" or "WORD no" in $work/essential for each word
# not noted yet: whether the program of that name on PATH comes with an Essential package.
# Asking dpkg is slow, so it is asked once for all the words' paths.
learn_essential() {
  : >"$work/paths"
  for w; do
    grep -q "^$w " "$work/essential" && continue
    path=$(command -v "$w" 2>/dev/null) || { echo "$w no" >>"$work/essential"; continue; }
    case "$path" in /*) ;; *) echo "$w no" >>"$work/essential"; continue ;; esac
    real=$(readlink -f "$path")
    # usr-merged systems: the package may list the file under /bin or /usr/bin
    for p in "$path" "$real" "/usr${path#/usr}" "${path#/usr}" "/usr${real#/usr}" "${real#/usr}"; do
      echo "$w $p"
    done >>"$work/paths"
  done
  [ -s "$work/paths" ] || return 0
  # "package[, package...]: path" for each path a package holds; the first package counts
  dpkg-query -S $(awk '{ print $2 }' "$work/paths" | sort -u) 2>/dev/null | grep -v '^diversion by' |
    sed 's/, [^:]*:/:/' >"$work/owners"
  # shellcheck disable=SC2046
  dpkg-query -W -f='${binary:Package} ${Essential}\n' $(sed 's/: .*//' "$work/owners" | sort -u) \
    >"$work/flags" 2>/dev/null
  awk '
    FILENAME == ARGV[1] { p = $1; sub(/:.*/, "", p); yes[p] = ($2 == "yes"); next }
    FILENAME == ARGV[2] { o = $0; sub(/: .*/, "", o); sub(/:.*/, "", o); f = $0; sub(/^[^ ]*: /, "", f)
                          if (!(f in owner)) owner[f] = o; next }
    { if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1; ess[$1] = 0 }
      if (($2 in owner) && yes[owner[$2]]) ess[$1] = 1 }
    END { for (i = 1; i <= n; i++) print order[i], (ess[order[i]] ? "yes" : "no") }
  ' "$work/flags" "$work/owners" "$work/paths" >>"$work/essential"
}

# check LIST SCRIPT...: one line per program a script runs that nothing accounts for.
check() {
  list=$1
  shift
  awk '!/^[ \t]*(#|$)/ { for (i = 3; i <= NF; i++) print $i, $2 }' "$list" >"$work/programs"
  : >"$work/unknown"
  for script; do
    dir=$(dirname "$script")
    # the script and the files it sources, for functions and skips
    sourced=$(sed -n 's#^[ \t]*\(\.\|source\)[ \t].*/\([A-Za-z0-9_.-]*\.sh\)"\{0,1\}[ \t]*$#\2#p' "$script")
    files=$script
    for f in $sourced; do [ -f "$dir/$f" ] && files="$files $dir/$f"; done
    awk -f "$work/words.awk" $files | awk '$1 == "function" { print $2 }' >"$work/functions"
    awk -f "$work/words.awk" "$script" | awk '$1 != "function"' >"$work/words"
    # The words no builtin, function or listed package accounts for, each once with where it
    # is first run, and not those the script skips without: "command -v WORD" and an
    # exit 77 in the script or what it sources.
    cat $files >"$work/text"
    awk -v builtins="$builtins" '
      FILENAME == ARGV[1] { fn[$0] = 1; next }
      FILENAME == ARGV[2] { prog[$1] = 1; next }
      FILENAME == ARGV[3] { text = text $0 "\n"; if ($0 ~ /exit 77/) exits = 1; next }
      !($1 in at) { at[$1] = $2 }
      function skips(w,   s, i, c) {
        if (!exits) return 0
        s = text
        while ((i = index(s, "command -v " w)) > 0) {
          c = substr(s, i + 11 + length(w), 1)
          if (c !~ /[A-Za-z0-9_]/) return 1
          s = substr(s, i + 1)
        }
        return 0
      }
      END {
        for (w in at) {
          if (index(builtins, " " w " ") || (w in fn) || (w in prog) || skips(w)) continue
          print w, at[w]
        }
      }
    ' "$work/functions" "$work/programs" "$work/text" "$work/words" | sort >>"$work/unknown"
  done
  learn_essential $(awk '{ print $1 }' "$work/unknown" | sort -u)
  awk 'FILENAME == ARGV[1] { if (!($1 in known)) known[$1] = $2; next }
       known[$1] != "yes" { print $2 " runs " $1 ", which no package in packages.list names and no Essential package gives" }' \
    "$work/essential" "$work/unknown"
}

list="$source_dir/scripts/packages.list"
out=$(check "$list" "$source_dir"/tests/e2e/*.sh "$source_dir"/tests/scripts/*.sh)
if [ -n "$out" ]; then
  echo "FAIL programs the test scripts run are missing from scripts/packages.list:"
  echo "$out"
  failures=$((failures + 1))
else
  echo "ok   every program the test scripts run is accounted for"
fi

# Each program the list names comes with its package: where the package is installed,
# the program is on PATH.
while read -r group pkg programs; do
  case "$group" in '' | '#'*) continue ;; esac
  [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" = "install ok installed" ] || continue
  for p in $programs; do
    command -v "$p" >/dev/null 2>&1 ||
      { echo "FAIL $pkg is installed but $p is not on PATH"; failures=$((failures + 1)); }
  done
done <"$list"

# case: name | script text | list edit (sed) | what the check must say ("" when nothing)
fixture() {
  name=$1 text=$2 edit=$3 want=$4
  mkdir -p "$work/t"
  printf '%s\n' "$text" >"$work/t/fixture.sh"
  sed "$edit" "$list" >"$work/packages.list"
  out=$(check "$work/packages.list" "$work/t/fixture.sh" 2>&1)
  if [ -z "$want" ] && [ -z "$out" ]; then
    echo "ok   $name"
  elif [ -n "$want" ] && printf '%s\n' "$out" | grep -qF -- "$want"; then
    echo "ok   $name"
  else
    echo "FAIL $name: the check says '$out', want '${want:-nothing}'"
    failures=$((failures + 1))
  fi
}
fixture "an unlisted program" 'x=$(frobnicate --all "$y")' '' \
  "fixture.sh:1 runs frobnicate, which no package"
fixture "an unlisted program behind timeout" 'timeout 5 frobnicate >/dev/null 2>&1 || exit 1' '' \
  "runs frobnicate"
fixture "an unlisted program that the script skips without" 'command -v frobnicate >/dev/null || { echo "no frobnicate: skipped"; exit 77; }
frobnicate' '' ""
fixture "words in strings, functions and Essential programs" 'helper() { grep -q "frobnicate it" "$1"; }
echo "run frobnicate | now" && helper x | sed s/a/b/
cat <<END
frobnicate
END' '' ""
fixture "a listed program" 'tmux kill-server' '' ""
fixture "a listed program dropped from the list" 'tmux kill-server' '/^test *tmux/d' "runs tmux"
cp "$source_dir/tests/scripts/install_tree.sh" "$work/t/fixture.sh"
out=$(sed 's/groff$//' "$list" >"$work/packages.list" && check "$work/packages.list" "$work/t/fixture.sh")
if printf '%s\n' "$out" | grep -q "runs groff,"; then
  echo "ok   install_tree.sh with groff unlisted"
else
  echo "FAIL install_tree.sh with groff unlisted: the check says '$out'"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
