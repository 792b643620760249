#!/usr/bin/env python3
"""The source layout's rules, checked from the files themselves:
 - a file of the library (src/LAYER/) includes headers of its own layer and the layers below it only, in
   the order src/layers.txt gives, and nothing of the programs (imageio/, programs/);
 - no two files or folders' files include each other, directly or round a longer circle (a header and
   its source count as one unit);
 - with a static library given, every name it defines lies in the project's namespace lossy_gray or is
   a C name lg_* (the standard library's template instances aside), and none is a plain twin (a routine
   named *_plain or *_Plain, an instance for Kernels::plain, a name of the plain sides enc_plain and
   dec_plain) or one of the transform's reference stages: these are compiled into the tests' library
   (testing/) only;
 - with --programs, the programs and their file library (programs/, imageio/, tools/) include public
   headers (include/lossy_gray/), imageio/ and their own folder's headers only.
Usage: check_includes.py [--root DIR] [--programs] [static_library]. Prints each fault; exit status 1
when there is one. DIR (the checkout by default) is the tree checked."""
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE = (".h", ".cpp", ".inc", ".c")


def read_layers():
    with open(os.path.join(ROOT, "src", "layers.txt")) as f:
        return [line.strip() for line in f if re.match(r"^[a-z]", line)]


def files_under(folder, recursive=True):
    top = os.path.join(ROOT, folder)
    for path, dirs, names in os.walk(top):
        if not recursive:
            dirs[:] = []
        for name in sorted(names):
            if name.endswith(SOURCE):
                yield os.path.relpath(os.path.join(path, name), ROOT)


def includes(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def unit(path):
    """A header, its source and its .inc parts are one unit."""
    return os.path.splitext(path)[0]


def circles(edges):
    """The groups of units that reach each other through includes (strongly connected, more than one)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def check_library(layers, faults):
    where = {}  # header name as included (flat per layer) -> its path
    for layer in layers:
        for path in files_under(os.path.join("src", layer)):
            where.setdefault(os.path.basename(path), path)
    edges = {}
    for index, layer in enumerate(layers):
        for path in files_under(os.path.join("src", layer)):
            for name in includes(path):
                if name.startswith("lossy_gray/"):
                    continue
                target = where.get(os.path.basename(name))
                if target is None:
                    faults.append(f"{path}: includes \"{name}\", which is not in the library")
                    continue
                target_layer = target.split(os.sep)[1]
                if layers.index(target_layer) > index:
                    faults.append(f"{path}: includes \"{name}\" of layer {target_layer}, above {layer}")
                if unit(target) != unit(path):
                    edges.setdefault(unit(path), set()).add(unit(target))
    for group in circles(edges):
        faults.append("files include each other: " + ", ".join(group))


def check_programs(faults):
    public = {os.path.basename(p) for p in files_under("include")}
    imageio = {os.path.basename(p) for p in files_under("imageio")}
    for folder, recursive in (("imageio", True), ("programs", True), ("tools", False)):
        for path in files_under(folder, recursive):
            own = {os.path.basename(p) for p in files_under(os.path.dirname(path), False)}
            for name in includes(path):
                base = os.path.basename(name)
                if name.startswith("lossy_gray/") and base in public:
                    continue
                if "/" not in name and (base in imageio or base in own):
                    continue
                faults.append(f"{path}: includes \"{name}\": programs include public headers and imageio/ only")


# Defined names allowed outside lossy_gray: the standard library's template instances and the placement
# forms of operator new and delete (emitted weak wherever the library uses them, the latter in builds
# without inlining), the compiler's own helpers and the sanitizers' instrumentation.
FOREIGN_ALLOWED = re.compile(r"^(std::|__gnu_cxx::|__cxx|void std::|bool std::|.* std::__|DW\.ref\.|_GLOBAL_|"
                             r"operator (new|delete)(\[\])?\((unsigned long|void\*), void\*\))")
INSTRUMENTATION = re.compile(r"^(__odr_asan|__asan|__ubsan|__sancov|__sanitizer|__tsan)")
PROJECT = re.compile(r"^((typeinfo( name)?|vtable|VTT|guard variable|construction vtable) for |"
                     r"(non-)?virtual thunk to )?(lossy_gray::|lg_)")


# A plain twin: a routine whose name ends in _plain or _Plain, an instance for Kernels::plain ((Kernels)1
# as nm prints it), or any name of the plain sides of the coding engine.
PLAIN_TWIN = re.compile(r"\w_[Pp]lain\(|::Kernels\)1\b|::(enc|dec)_plain::")
# The transform's reference stages and their line kernels (testing/wavelet_reference.h), which only the
# tests and the benchmarks run.
REFERENCE_STAGE = re.compile(r"lossy_gray::detail::(Forward_Temporal|Inverse_Temporal|"
                             r"Forward_Spatial(_Reference)?|Inverse_Spatial(_Reference)?|"
                             r"(Temporal|Spatial|Spatial_Reference)_Work_Size|Analysis_Line|"
                             r"Interleave_Lanes|Analysis_Lanes|Synthesis_Lanes|Reflect_Lanes)\(")


def check_symbols(library, faults):
    out = subprocess.run(["nm", "-C", "--defined-only", "-g", library], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) != 3:
            continue
        kind, name = parts[1], parts[2]
        if PLAIN_TWIN.search(name):
            faults.append(f"{os.path.basename(library)}: {kind} {name}: a plain twin, which belongs in testing/")
            continue
        if REFERENCE_STAGE.search(name):
            faults.append(f"{os.path.basename(library)}: {kind} {name}: a reference stage, which belongs in testing/")
            continue
        if PROJECT.match(name):
            continue
        if (kind in "WVwvu" and FOREIGN_ALLOWED.match(name)) or INSTRUMENTATION.match(name):
            continue
        # A function's return type comes first in a template instance's name, a decltype's too: look past it.
        bare = re.sub(r"^decltype \(.*?\)\)* (?=lossy_gray::)", "", name)
        bare = re.sub(r"^[\w:<>,\s*&]+?\s(?=[\w:]+::)", "", bare)
        if PROJECT.match(bare) or (kind in "WVwvu" and FOREIGN_ALLOWED.match(bare)):
            continue
        faults.append(f"{os.path.basename(library)}: {kind} {name}: outside namespace lossy_gray")


def main():
    global ROOT
    arguments = sys.argv[1:]
    if arguments[:1] == ["--root"]:
        ROOT = os.path.abspath(arguments[1])
        arguments = arguments[2:]
    programs = "--programs" in arguments
    libraries = [a for a in arguments if a != "--programs"]
    faults = []
    check_library(read_layers(), faults)
    if programs:
        check_programs(faults)
    for library in libraries:
        check_symbols(library, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_includes: {len(faults)} fault(s)")
        return 1
    print("check_includes: layers and circles" + (", programs' includes" if programs else "")
          + (", names" if libraries else "") + " in order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
