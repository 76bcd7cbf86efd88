#!/usr/bin/env bash
# The logbook from the real terminal: OPTIONS, L opens the log menu; a contact added
# through the form is found by a call search, its QSL is marked received, it counts in
# the state tally; log.dat holds the marked record and log.old the one before.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start

# L on the options screen is the logbook.
e2e_open_options
e2e_keys l
e2e_wait_for "<LOG SEARCH OPTIONS>"
e2e_wait_for "Key desired option..."

# Add Entry: every field asked in turn, then saved with 0.
e2e_keys a
e2e_wait_for "Add entry (Y/N)?"
e2e_keys -l y
e2e_keys Enter
ask() {
  e2e_wait_for "$1?"
  e2e_keys -l "$2"
  e2e_keys Enter
}
ask "(1)         Date: " "06-15-26"
ask "(2)         Time: " "12:34"
ask "(3)         Band: " "20m"
ask "(4)         Mode: " "cw"
ask "(5)         Call: " "k1abc"
ask "(6)         Name: " "joe"
ask "(7)       Report: " "579"
ask "(8)         Town: " "boston"
ask "(9)        State: " "ma"
ask "(A)        Notes: " "first contact"
e2e_wait_for "Key item to enter/change, <0> to save, or <Q> to quit..."
[ "$(e2e_row 9 | sed 's/ *$//')" = "(9)        State: MA" ] || e2e_fail "the form shows: $(e2e_row 9)"
e2e_keys 0
e2e_wait_for "Add entry (Y/N)?"
e2e_keys -l n
e2e_keys Enter
e2e_wait_for "<LOG SEARCH OPTIONS>"

# Simple call search, in lower case: the record, then the next prompt; empty ends it.
e2e_keys s
e2e_wait_for "Call to search?"
e2e_keys -l k1abc
e2e_keys Enter
e2e_wait_for "Key <ENTER> for next or <Q> to quit..."
[ "$(e2e_row 5 | sed 's/ *$//')" = "        Call: K1ABC" ] || e2e_fail "call search shows: $(e2e_row 5)"
[ "$(e2e_row 8 | sed 's/ *$//')" = "    Location: BOSTON, MA" ] || e2e_fail "call search shows: $(e2e_row 8)"
e2e_keys Enter
e2e_wait_for "Call to search?"
e2e_keys Enter
e2e_wait_for "<LOG SEARCH OPTIONS>"

# QSL confirmation: R marks the card received.
e2e_keys q
e2e_wait_for "Call (<Q> to quit)?"
e2e_keys -l K1ABC
e2e_keys Enter
e2e_wait_for "<S>sent   <R>eceived   S<K>ip"
e2e_keys r
e2e_wait_for "Call (<Q> to quit)?"
e2e_keys -l q
e2e_keys Enter
e2e_wait_for "<LOG SEARCH OPTIONS>"

# State tally with no filters: MA counts one, and the log has one record.
e2e_keys t
e2e_wait_for "Band: ?"
e2e_keys Enter Enter Enter Enter Enter
e2e_wait_for "<STATE TOTALS>"
e2e_wait_for "Total records:  1"
e2e_capture | grep -qF "MA -  1 " || e2e_fail "the tally does not count MA"
e2e_capture | grep -qF "Total matches:  1" || e2e_fail "the tally matches no record"
e2e_keys x
e2e_wait_for "<LOG SEARCH OPTIONS>"

# M leaves the logbook for the main screen; QUIT ends.
e2e_keys m
e2e_wait_for "Use Arrow keys to position highlighted block"
e2e_wait_reverse 4 "OPTIONS"
e2e_keys Right
e2e_quit

# The record in log.dat, marked, and in log.old as it was; lines end in CR LF.
record() { tr -d '\r' <"$E2E_STATION/$1" | paste -sd'|'; }
expected="06-15-26|12:34|20M|CW|K1ABC|JOE|579|BOSTON|MA|FIRST CONTACT|NO|NO"
[ "$(record log.dat)" = "$expected|YES|" ] || e2e_fail "log.dat holds: $(record log.dat)"
[ "$(record log.old)" = "$expected|NO|" ] || e2e_fail "log.old holds: $(record log.old)"
[ "$(head -c 10 "$E2E_STATION/log.dat" | od -An -c | tr -s ' ')" = " 0 6 - 1 5 - 2 6 \r \n" ] ||
  e2e_fail "log.dat lines do not end in CR LF"
[ ! -e "$E2E_STATION/temp.dat" ] || e2e_fail "a temp.dat was left"
[ ! -e "$E2E_STATION/log.dat.new" ] || e2e_fail "a scratch file was left"
echo "ok"
exit 0
