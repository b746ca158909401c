"""Prints the parts of an end-to-end script that CTest runs as tests of their own
(tests/CMakeLists.txt), one a line: its test classes (those with test methods of their own
or from a base class of the same script), or with --methods each test method as
Class.method. The script runs one part when given its name.

Reads the script without running it: the build configures its tests before Wine is there.
"""
import ast
import sys


def test_methods(node):
    return [item.name for item in node.body
            if isinstance(item, ast.FunctionDef) and item.name.startswith("test")]


def parts(source, methods=False):
    classes = {node.name: node for node in ast.parse(source).body if isinstance(node, ast.ClassDef)}

    def has_tests(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return False
        if test_methods(node):
            return True
        return any(isinstance(base, ast.Name) and has_tests(base.id, seen + (name,))
                   for base in node.bases)

    def all_methods(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return []
        inherited = [m for base in node.bases if isinstance(base, ast.Name)
                     for m in all_methods(base.id, seen + (name,))]
        own = test_methods(node)
        return own + [m for m in inherited if m not in own]

    found = [name for name in classes if has_tests(name)]
    if not methods:
        return found
    return [f"{name}.{method}" for name in found for method in all_methods(name)]


if __name__ == "__main__":
    args = sys.argv[1:]
    by_method = args[:1] == ["--methods"]
    with open(args[-1], encoding="utf-8") as f:
        print("\n".join(parts(f.read(), by_method)))
