#!/usr/bin/env python3
"""The page build's list of the functions that can be on the stack during a sleep
(src/platform/web/sleeping_calls.py), on small programs in wasm-dis's text form."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "src", "platform", "web", "sleeping_calls.py")

# main sleeps through a chain, through the table (by the callee's type) and through an exception-
# handling call; `quiet` calls the table with another type, `helper` sleeps nowhere, and `alloc`
# calls the table with a sleeping type but is named as never sleeping.
PROGRAM = r"""(module
 (type $i32_=>_none (func (param i32)))
 (type $i32_i32_=>_none (func (param i32 i32)))
 (import "a" "a" (func $page_sleep (param f64)))
 (import "a" "b" (func $invoke_vi (param i32 i32)))
 (import "a" "c" (func $invoke_vii (param i32 i32 i32)))
 (global $global$1 (mut i32) (i32.const 0))
 (table $0 4 4 funcref)
 (elem (i32.const 1) $sleeper $other $pc::wait\28int\2c\20...\29)
 (export "main" (func $main))
 (func $main (param $0 i32) (param $1 i32) (result i32)
  (call $chain)
  (call $by_pointer)
  (call $by_invoke)
  (call $quiet)
  (call $helper)
  (call $uses_alloc)
  (i32.const 0)
 )
 (func $chain
  (call $pc::wait\28int\2c\20...\29
   (i32.const 1)
  )
 )
 (func $pc::wait\28int\2c\20...\29 (param $0 i32)
  (call $page_sleep
   (f64.const 1)
  )
 )
 (func $sleeper (param $0 i32)
  (call $chain)
 )
 (func $other (param $0 i32) (param $1 i32)
  (call $helper)
 )
 (func $by_pointer
  (call_indirect (type $i32_=>_none)
   (i32.const 0)
   (i32.const 1)
  )
 )
 (func $by_invoke
  (call $invoke_vi
   (i32.const 1)
   (i32.const 0)
  )
 )
 (func $quiet
  (call_indirect (type $i32_i32_=>_none)
   (i32.const 0)
   (i32.const 0)
   (i32.const 2)
  )
  (call $invoke_vii
   (i32.const 2)
   (i32.const 0)
   (i32.const 0)
  )
 )
 (func $helper
  (nop)
 )
 (func $alloc
  (call_indirect (type $i32_=>_none)
   (i32.const 0)
   (i32.const 1)
  )
 )
 (func $uses_alloc
  (call $alloc)
 )
 (func $asyncify_start_unwind (param $0 i32)
  (global.set $global$1
   (i32.const 1)
  )
 )
)
"""

SLEEPING = ["by_invoke", "by_pointer", "chain", "main", "pc::wait(int, ...)", "sleeper"]


class SleepingCalls(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.never = self.write("never_sleep.txt", "'alloc','std::*'\n")

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_script(self, *args):
        return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)

    def test_lists_what_reaches_a_sleep_directly_by_type_and_through_invoke(self):
        out = os.path.join(self.folder.name, "sleeping.txt")
        done = self.run_script("list", self.write("p.wat", PROGRAM), self.never, out)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(out) as f:
            listed = f.read().splitlines()
        # Names as the program writes them, with '*' for the characters Emscripten reads otherwise.
        self.assertEqual(listed, sorted(n.replace(".", "*") for n in SLEEPING))

    def test_check_passes_when_each_is_instrumented_and_names_the_ones_left(self):
        def instrumented(text, name):
            at = max(text.find(f" (func ${name} "), text.find(f" (func ${name}\n"))
            end = text.index("\n", at)
            return text[:end + 1] + "  (drop\n   (global.get $global$1)\n  )\n" + text[end + 1:]
        every = PROGRAM
        for name in ["main", "chain", r"pc::wait\28int\2c\20...\29", "sleeper", "by_pointer", "by_invoke"]:
            every = instrumented(every, name)
        done = self.run_script("check", self.write("all.wat", every), self.never)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("the 6 functions", done.stdout)
        left = every.replace(" (func $by_pointer\n  (drop\n   (global.get $global$1)\n  )\n", " (func $by_pointer\n")
        done = self.run_script("check", self.write("left.wat", left), self.never)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("by_pointer", done.stderr)
        self.assertNotIn("chain", done.stderr)

    def test_refuses_what_is_not_the_page_program(self):
        out = os.path.join(self.folder.name, "sleeping.txt")
        for why, text in [("no functions", "(module\n)\n"),
                          ("nothing sleeps", PROGRAM.replace("(call $page_sleep", "(call $helper"))]:
            done = self.run_script("list", self.write("bad.wat", text), self.never, out)
            self.assertNotEqual(done.returncode, 0, why)
            self.assertFalse(os.path.exists(out), why)
        done = self.run_script("check", self.write("p.wat", PROGRAM.replace("asyncify_start_unwind", "start")),
                               self.never)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not made by Asyncify", done.stderr)


if __name__ == "__main__":
    unittest.main()
