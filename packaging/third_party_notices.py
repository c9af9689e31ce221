#!/usr/bin/python3
"""Writes THIRD-PARTY-NOTICES.txt for the products from what their build
really put into them.

Every file that went into a product is found from the build itself:

- the linker's map of each product names the archive members and objects
  it linked (an archive on the command line that gave nothing is not used);
- build.ninja says how each file of the build folder was made: an archive
  from its objects, an object from its source (and, for a file linked in
  as data, the file it embeds), a generated file from its inputs;
- ninja's dependency log names the headers each object was compiled with.

Files of the checkout and of the build folder are this project's own. Every
other file belongs to a Debian package: a dependency cache entry names its
packages in debian-origin/ (tools/lib/dependency-cache.sh), and every other
file is looked up with dpkg. A file that belongs to no package stops the
build: its licence could not be named. Each package's section is its Debian
copyright file of that very version, and the licence texts that those files
refer to in /usr/share/common-licenses follow at the end.

A program that the build runs (a generator) is not followed: its own code
does not land in the products, only what it writes, which is ours.

    third_party_notices.py --build-dir DIR --source-dir DIR --deps-file FILE
        --product FILE=MAP [--product FILE=MAP ...] --version X.Y.Z
        --notices OUT.txt --inventory OUT.json
"""

import argparse
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

LINK_RULES = ("_EXECUTABLE_LINKER__", "_SHARED_LIBRARY_LINKER__", "_MODULE_LIBRARY_LINKER__")
ARCHIVE_RULES = ("_STATIC_LIBRARY_LINKER__",)
COMPILE_RULES = ("_COMPILER__",)
COMMON_LICENCES = Path("/usr/share/common-licenses")


class NoticeError(Exception):
    pass


# --- build.ninja -----------------------------------------------------------

def ninja_tokens(text):
    """Splits the rest of a build line into tokens, undoing ninja's escapes;
    the first unescaped colon, which ends the outputs, is a token of its own."""
    tokens, current, index, seen_colon = [], "", 0, False
    while index < len(text):
        character = text[index]
        if character == "$" and index + 1 < len(text):
            following = text[index + 1]
            current += following if following in " :$" else "$" + following
            index += 2
            continue
        if character == " " or (character == ":" and not seen_colon):
            if current:
                tokens.append(current)
            current = ""
            if character == ":":
                tokens.append(":")
                seen_colon = True
        else:
            current += character
        index += 1
    if current:
        tokens.append(current)
    return tokens


class Edge:
    def __init__(self, outputs, rule, explicit, implicit):
        self.outputs = outputs
        self.rule = rule
        self.explicit = explicit
        self.implicit = implicit

    def is_rule(self, kinds):
        return any(kind in self.rule for kind in kinds)


def read_build_edges(build_ninja):
    """Every build statement: output -> Edge."""
    text = build_ninja.read_text(encoding="utf-8")
    text = re.sub(r"\$\n\s*", "", text)  # continued lines
    producers = {}
    for line in text.splitlines():
        if not line.startswith("build "):
            continue
        tokens = ninja_tokens(line[len("build "):])
        if ":" not in tokens:
            continue
        split = tokens.index(":")
        outputs = [token for token in tokens[:split] if token != "|"]
        rest = tokens[split + 1:]
        if not rest:
            continue
        rule, inputs = rest[0], rest[1:]
        explicit, implicit, part = [], [], "explicit"
        for token in inputs:
            if token == "|":
                part = "implicit"
            elif token in ("||", "|@"):
                part = "order-only"
            elif part == "explicit":
                explicit.append(token)
            elif part == "implicit":
                implicit.append(token)
        edge = Edge(outputs, rule, explicit, implicit)
        for output in outputs:
            producers[output] = edge
    return producers


# --- .ninja_deps -----------------------------------------------------------

def read_dependency_log(path):
    """Output -> the inputs the compiler reported (source and headers). Read
    from one snapshot of the file; a record still being written is ignored."""
    data = path.read_bytes() if path.exists() else b""
    signature = b"# ninjadeps\n"
    if not data.startswith(signature):
        return {}
    version = struct.unpack_from("<I", data, len(signature))[0]
    if version not in (3, 4):
        raise NoticeError(f"{path}: ninja dependency log version {version} is not understood")
    offset = len(signature) + 4
    names, dependencies = [], {}
    while offset + 4 <= len(data):
        header = struct.unpack_from("<I", data, offset)[0]
        size = header & 0x7FFFFFFF
        if offset + 4 + size > len(data):
            break
        record = data[offset + 4:offset + 4 + size]
        offset += 4 + size
        if header & 0x80000000:
            fixed = 12 if version == 4 else 8
            output = struct.unpack_from("<I", record, 0)[0]
            inputs = struct.unpack_from(f"<{(size - fixed) // 4}I", record, fixed)
            if output < len(names) and all(index < len(names) for index in inputs):
                dependencies[names[output]] = [names[index] for index in inputs]
        else:
            names.append(record[:-4].rstrip(b"\0").decode("utf-8", "surrogateescape"))
    return dependencies


# --- link maps -------------------------------------------------------------

def read_link_map(path):
    """What one link used: (archive, member) pairs and objects linked whole."""
    members, objects = set(), set()
    in_members = False
    for line in path.read_text(encoding="utf-8", errors="surrogateescape").splitlines():
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members and line and not line[0].isspace():
            # The member, and the reference that pulled it in on this line
            # or the next.
            match = re.match(r"^(\S*?\.a)\(([^()]*)\)", line)
            if match:
                members.add((match.group(1), match.group(2)))
                continue
            in_members = False
        if line.startswith("LOAD "):
            loaded = line[len("LOAD "):].strip()
            if not loaded.endswith(".a") and loaded != "linker stubs":
                objects.add(loaded)
    if not members and not objects:
        raise NoticeError(f"{path} is not a linker map, or names nothing that was linked")
    return members, objects


# --- where a file comes from ------------------------------------------------

def is_under(path, folder):
    try:
        path.relative_to(folder)
        return True
    except ValueError:
        return False


def read_cache_roots(deps_file):
    """The dependency cache entries of this build (tools/setup's list)."""
    roots = []
    for match in re.finditer(r'^set\((ZELK_\w+_ROOT) "(.*)"\)$', deps_file.read_text(), re.MULTILINE):
        roots.append(Path(os.path.realpath(match.group(2))))
    return roots


class Package:
    def __init__(self, name, version, kind, copyright_text):
        self.name, self.version, self.kind, self.copyright_text = name, version, kind, copyright_text

    def key(self):
        return (self.name, self.version, self.kind)


class Origins:
    """Tells which Debian package a file belongs to."""

    def __init__(self, cache_roots):
        self.cache_roots = cache_roots
        self.cache_packages = {}
        self.installed = {}
        self.package_files = {}

    def installed_package(self, name):
        if name not in self.installed:
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True,
                                     text=True, check=True).stdout
            copyright_file = Path("/usr/share/doc") / name / "copyright"
            if not copyright_file.exists():
                raise NoticeError(f"Debian package {name} has no copyright file")
            self.installed[name] = Package(name, version, "binary", copyright_file.read_text(encoding="utf-8"))
        return self.installed[name]

    def entry_packages(self, root):
        if root not in self.cache_packages:
            origin = root / "debian-origin"
            listing = origin / "packages"
            if not listing.exists():
                raise NoticeError(f"{root} records no Debian origin: run tools/setup, which rebuilds it")
            packages = []
            for line in listing.read_text().splitlines():
                kind, name, version = line.split(" ", 2)
                text = (origin / f"{name}.copyright").read_text(encoding="utf-8")
                packages.append(Package(name, version, kind, text))
            self.cache_packages[root] = packages
        return self.cache_packages[root]

    def files_of(self, name):
        if name not in self.package_files:
            listing = subprocess.run(["dpkg-query", "-L", name], capture_output=True, text=True, check=True).stdout
            self.package_files[name] = [Path(line) for line in listing.splitlines() if line.startswith("/")]
        return self.package_files[name]

    def cache_file_package(self, root, path):
        packages = self.entry_packages(root)
        if len(packages) == 1:
            return packages[0]
        # An entry copied from several installed packages: the package that
        # ships the same file, byte for byte, under the same trailing path.
        relative = path.relative_to(root).parts
        content = path.read_bytes()
        for start in range(len(relative)):
            suffix = relative[start:]
            for package in packages:
                for candidate in self.files_of(package.name):
                    if candidate.parts[-len(suffix):] == suffix and candidate.is_file() \
                            and candidate.read_bytes() == content:
                        return package
        raise NoticeError(f"{path} matches no file of {', '.join(p.name for p in packages)}")

    def system_packages(self, paths):
        """path -> package name, by dpkg's own record of installed files."""
        owners = {}
        queries = defaultdict(list)
        for path in paths:
            for form in {str(path), os.path.realpath(path)}:
                queries[form].append(path)
        forms = sorted(queries)
        for start in range(0, len(forms), 500):
            result = subprocess.run(["dpkg-query", "-S", *forms[start:start + 500]], capture_output=True, text=True)
            for line in result.stdout.splitlines():
                names, _, found = line.partition(": ")
                if found in queries and not names.startswith("diversion"):
                    for path in queries[found]:
                        owners.setdefault(path, names.split(", ")[0])
        return owners


# --- the walk ---------------------------------------------------------------

class Walk:
    def __init__(self, build_dir, producers, dependencies, products):
        self.build_dir = build_dir
        self.producers = producers
        self.dependencies = dependencies
        self.products = products  # ninja node -> map path

    def node(self, path):
        """The ninja name of a path: relative inside the build folder."""
        absolute = Path(os.path.normpath(self.build_dir / path))
        if is_under(absolute, self.build_dir):
            return absolute.relative_to(self.build_dir).as_posix()
        return absolute.as_posix()

    def leaves_of_product(self, product):
        leaves, seen = set(), set()
        self.walk_product(product, leaves, seen)
        return leaves

    def walk_product(self, product, leaves, seen):
        members, objects = read_link_map(self.products[product])
        for archive, member in sorted(members):
            archive_node = self.node(archive)
            edge = self.producers.get(archive_node)
            if edge is None:
                leaves.add(Path(os.path.normpath(self.build_dir / archive)))
                continue
            matches = [item for item in edge.explicit if Path(item).name == member]
            if not matches:
                raise NoticeError(f"{archive}({member}) names an object that build.ninja does not put in it")
            for item in matches:
                self.walk(self.node(item), leaves, seen)
        for item in sorted(objects):
            self.walk(self.node(item), leaves, seen)

    def walk(self, node, leaves, seen):
        if node in seen:
            return
        seen.add(node)
        edge = self.producers.get(node)
        if edge is None:
            leaves.add(Path(os.path.normpath(self.build_dir / node)))
            return
        if edge.is_rule(LINK_RULES):
            # A product inside another (the host image in the launcher) is
            # what its own link put in it; any other program is a tool.
            if node in self.products:
                self.walk_product(node, leaves, seen)
            return
        inputs = edge.explicit + edge.implicit
        if edge.is_rule(COMPILE_RULES):
            inputs = inputs + self.dependencies.get(node, [])
        for item in inputs:
            self.walk(self.node(item), leaves, seen)


# --- the notices ------------------------------------------------------------

def attribute(leaves_by_product, build_dir, source_dir, origins):
    """component key (copyright digest) -> {packages, products, files}."""
    components = {}
    foreign = defaultdict(set)
    for product, leaves in leaves_by_product.items():
        for leaf in leaves:
            real = Path(os.path.realpath(leaf))
            if is_under(real, build_dir) or is_under(real, source_dir):
                continue
            foreign[leaf].add(product)
    def cache_root(leaf):
        real = Path(os.path.realpath(leaf))
        return next((root for root in origins.cache_roots if is_under(real, root)), None)

    system = [leaf for leaf in foreign if cache_root(leaf) is None]
    owners = origins.system_packages(system)
    unowned = sorted(str(leaf) for leaf in system if leaf not in owners)
    if unowned:
        raise NoticeError("no Debian package owns what went into the products, so its licence cannot be named: "
                          + ", ".join(unowned[:10]) + (" ..." if len(unowned) > 10 else ""))
    for leaf, products in foreign.items():
        root = cache_root(leaf)
        package = (origins.cache_file_package(root, Path(os.path.realpath(leaf))) if root
                   else origins.installed_package(owners[leaf]))
        key = hashlib.sha256(package.copyright_text.encode()).hexdigest()
        component = components.setdefault(key, {"packages": {}, "products": set(), "files": set(),
                                                "text": package.copyright_text})
        component["packages"][package.key()] = package
        component["products"] |= products
        component["files"].add(str(leaf))
    return components


def referenced_licences(texts):
    names = set()
    for text in texts:
        for match in re.finditer(r"/usr/share/common-licenses/([A-Za-z0-9][A-Za-z0-9.+_-]*)", text):
            names.add(match.group(1).rstrip("."))
    # "GPL" and the like are links to a version: each text once, under the
    # name of its own file.
    texts = {Path(os.path.realpath(COMMON_LICENCES / name)) for name in names if (COMMON_LICENCES / name).is_file()}
    return sorted((path.name, path) for path in texts)


def package_line(package):
    kind = "source package" if package.kind == "source" else "package"
    return f"Debian {kind} {package.name} {package.version}"


def write_notices(components, products, version, origins):
    ordered = sorted(components.values(), key=lambda c: sorted(p.name for p in c["packages"].values()))
    rule = "-" * 78
    lines = [
        f"Third-party notices for Zelk {version}",
        "",
        f"{' and '.join(products)} contain code and data of the software below.",
        "Each section names the Debian packages they were built from and gives",
        "the licence and copyright text that Debian ships with them.",
        "",
        "Contents",
    ]
    titles = []
    for number, component in enumerate(ordered, 1):
        names = sorted({p.name for p in component["packages"].values()})
        titles.append(f"{number}. {', '.join(names)}")
    lines += ["  " + title for title in titles]
    licences = referenced_licences(c["text"] for c in ordered)
    if licences:
        lines.append(f"  {len(ordered) + 1}. Licence texts referred to above")
    for title, component in zip(titles, ordered):
        lines += ["", rule, title]
        for package in sorted(component["packages"].values(), key=lambda p: p.key()):
            lines.append(f"   {package_line(package)}")
        lines.append(f"   In: {', '.join(p for p in products if p in component['products'])}")
        lines += [rule, ""]
        lines += component["text"].rstrip("\n").split("\n")
    if licences:
        base = origins.installed_package("base-files")
        lines += ["", rule, f"{len(ordered) + 1}. Licence texts referred to above",
                  f"   From {package_line(base)}, as /usr/share/common-licenses holds them", rule]
        for name, path in licences:
            lines += ["", f"=== {name} ===", ""]
            lines += path.read_text(encoding="utf-8").rstrip("\n").split("\n")
    return "\n".join(line.rstrip() for line in lines) + "\n"


def inventory(components, products):
    return {
        "products": products,
        "components": [
            {
                "packages": [{"name": p.name, "version": p.version, "kind": p.kind}
                             for p in sorted(c["packages"].values(), key=lambda p: p.key())],
                "products": [p for p in products if p in c["products"]],
                "files": sorted(c["files"]),
            }
            for c in sorted(components.values(), key=lambda c: sorted(p.name for p in c["packages"].values()))
        ],
    }


def write_atomically(path, text, line_end="\n"):
    temporary = path.with_name(path.name + ".tmp")
    temporary.write_text(text, encoding="utf-8", newline=line_end)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, required=True)
    parser.add_argument("--source-dir", type=Path, required=True)
    parser.add_argument("--deps-file", type=Path, required=True)
    parser.add_argument("--product", action="append", required=True, help="FILE=MAP")
    parser.add_argument("--version", required=True)
    parser.add_argument("--notices", type=Path, required=True)
    parser.add_argument("--inventory", type=Path, required=True)
    arguments = parser.parse_args()

    build_dir = Path(os.path.realpath(arguments.build_dir))
    source_dir = Path(os.path.realpath(arguments.source_dir))
    producers = read_build_edges(build_dir / "build.ninja")
    dependencies = read_dependency_log(build_dir / ".ninja_deps")
    walk = Walk(build_dir, producers, dependencies, {})
    names = []
    for item in sorted(arguments.product):
        product, _, link_map = item.partition("=")
        node = walk.node(product)
        walk.products[node] = Path(link_map)
        names.append((node, Path(product).name))
    try:
        leaves = {name: walk.leaves_of_product(node) for node, name in names}
        origins = Origins(read_cache_roots(arguments.deps_file))
        components = attribute(leaves, build_dir, source_dir, origins)
        products = [name for _, name in names]
        # For Windows' own text editors, as in the rest of the zip.
        write_atomically(arguments.notices, write_notices(components, products, arguments.version, origins), "\r\n")
        write_atomically(arguments.inventory, json.dumps(inventory(components, products), indent=2) + "\n")
    except NoticeError as error:
        sys.exit(f"third-party notices: {error}")


if __name__ == "__main__":
    main()
