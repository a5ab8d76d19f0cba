#!/usr/bin/env python3
"""Which of the program's functions can be on the stack while the page sleeps, from the program's
text form (wasm-dis output, with the functions' names):

  sleeping_calls.py list PROGRAM.wat NEVER_SLEEP OUT   writes those functions, one a line, for
                                                       Emscripten's -sASYNCIFY_ONLY=@OUT
  sleeping_calls.py check PROGRAM.wat NEVER_SLEEP      fails unless each of them is instrumented
                                                       in an Asyncify-made program

A function can be on the stack during a sleep when it calls a sleeping import (page_sleep,
page_keep_files), a function that can, or makes an indirect call of a type that a function in the
table that can has. Exception-handling calls (invoke_NAME: Emscripten's script calls the table's
function given first) count as indirect calls of their type. An indirect call must match its
callee's type exactly, and the table is fixed, so the types tell which calls can sleep; calling
through a pointer in general, as Asyncify itself assumes, would take in half the program.
NEVER_SLEEP holds the patterns ('*' for any text) of the functions known never to be on the stack
during a sleep (an allocation's new-handler, say, is an indirect call but never sleeps): they and
the calls through them are left out.
"""
import re
import sys

SLEEPING_IMPORTS = ("page_sleep", "page_keep_files")


def unescaped(name):
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def signature(params, results):
    return ("_".join(params) + "_" if params else "none_") + "=>_" + ("_".join(results) if results else "none")


class Program:
    def __init__(self, text):
        self.imports = {}    # name: type of what the script calls, for invoke_NAME
        self.calls = {}      # function: ([direct callees], [types of its indirect calls])
        self.types = {}      # function: its type
        self.table = set()   # the functions an indirect call can reach
        self.globals_read = {}  # function: the globals it reads
        self.globals_set = {}   # function: the globals it sets, in order
        current = None
        for line in text.split("\n"):
            if line.startswith(" (import "):
                m = re.match(r' \(import "[^"]*" "[^"]*" \(func \$(\S+)(.*)', line)
                if m:
                    params = " ".join(re.findall(r"\(param ([\w ]+)\)", m.group(2))).split()
                    results = re.findall(r"\(result (\w+)\)", m.group(2))
                    self.imports[m.group(1)] = signature(params[1:], results)
                current = None
            elif line.startswith(" (func "):
                m = re.match(r" \(func \$(\S+)(.*)", line)
                current = m.group(1)
                self.calls[current] = ([], [])
                self.globals_read[current] = set()
                self.globals_set[current] = []
                self.types[current] = signature(re.findall(r"\(param \$\S+ (\w+)\)", m.group(2)),
                                                re.findall(r"\(result (\w+)\)", m.group(2)))
            elif line.startswith(" (elem"):
                self.table.update(re.findall(r"\$(\S+?)(?=[ )]|$)", line))
                current = None
            elif line.startswith(" ("):
                current = None
            elif current:
                self.calls[current][0].extend(re.findall(r"\(call \$(\S+?)(?=[ )]|$)", line))
                self.calls[current][1].extend(re.findall(r"\(call_indirect (?:\$\S+ )?\(type \$(\S+?)\)", line))
                self.globals_read[current].update(re.findall(r"\(global\.get \$(\S+?)(?=[ )]|$)", line))
                self.globals_set[current].extend(re.findall(r"\(global\.set \$(\S+?)(?=[ )]|$)", line))
        if not self.calls:
            sys.exit("sleeping_calls: no functions in the program's text")

    def sleeping(self, never_sleep):
        """The functions that can be on the stack during a sleep (their names as the text writes them)."""
        left_out = {f for f in self.calls if any(p.fullmatch(unescaped(f)) for p in never_sleep)}
        found = set()
        while True:
            sleeping_types = {self.types[f] for f in self.table if f in found}
            more = set()
            for f, (direct, indirect) in self.calls.items():
                if f in found or f in left_out:
                    continue
                if any(c in SLEEPING_IMPORTS or c in found or
                       (c.startswith("invoke_") and self.imports.get(c) in sleeping_types) for c in direct) or \
                        any(t in sleeping_types for t in indirect):
                    more.add(f)
            if not more:
                return found
            found |= more


def never_sleep_patterns(path):
    """The patterns as CMake writes them for Emscripten ('a','b',...), matched as Binaryen matches
    them: '*' for any text, every other character itself."""
    with open(path) as f:
        text = f.read()
    return [re.compile(".*".join(re.escape(part) for part in p.split("*"))) for p in re.findall(r"'([^']*)'", text)]


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("list", "check") or (sys.argv[1] == "list") != (len(sys.argv) == 5):
        sys.exit(__doc__)
    with open(sys.argv[2]) as f:
        program = Program(f.read())
    never_sleep = never_sleep_patterns(sys.argv[3])
    found = program.sleeping(never_sleep)
    if not any(f in found for f in ("main", "karmu_play")):
        sys.exit("sleeping_calls: the program's main does not sleep: not the page's program?")
    if sys.argv[1] == "list":
        # Emscripten reads a '.' in these names as ' ', '#' as '&' and '?' as ',': each of those is
        # written as '*', which matches it (and may match a few other names, which costs only size).
        with open(sys.argv[4], "w") as out:
            for f in sorted(found):
                out.write(re.sub(r"[.#?]", "*", unescaped(f)) + "\n")
        return
    # Asyncify's state is the global its start_unwind sets first.
    start = program.globals_set.get("asyncify_start_unwind")
    if not start:
        sys.exit("sleeping_calls: the program was not made by Asyncify")
    state = start[0]
    missing = sorted(unescaped(f) for f in found if state not in program.globals_read[f])
    if missing:
        sys.exit("sleeping_calls: these can be on the stack during a sleep but Asyncify left them as they were:\n  " +
                 "\n  ".join(missing))
    print(f"sleeping_calls: the {len(found)} functions that can be on the stack during a sleep are instrumented")


if __name__ == "__main__":
    main()
