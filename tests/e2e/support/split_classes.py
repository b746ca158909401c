"""Prints the parts of an end-to-end script that CTest runs as tests of their own
(tests/CMakeLists.txt), one a line: its test classes (those with test methods of their own
or from a base class of the same script), or with --methods each test method as
Class.method; a method marked @harness.cases(TABLE), with TABLE a tuple of rows at the top of
the script each starting with the case's text, gives one Class.method__<case> per row (the
names harness.case_tests makes). The script runs one part when given its name.

Reads the script without running it: the build configures its tests before Wine is there.
"""
import ast
import sys


def case_name(text):
    """The part of a test's name that a case's text gives: "half the files" -> half_the_files
    (harness.case_tests names the tests with it too)."""
    return "".join(c if c.isalnum() else "_" for c in text.lower()).strip("_")


def case_texts(method, tables):
    """The case texts of a method marked @harness.cases(TABLE), or None when unmarked."""
    for decorator in method.decorator_list:
        if (isinstance(decorator, ast.Call) and getattr(decorator.func, "attr", None) == "cases"
                and decorator.args and isinstance(decorator.args[0], ast.Name)):
            table = tables[decorator.args[0].id]
            return [row.elts[0].value for row in table.elts]
    return None


def test_methods(node, tables=None):
    names = []
    for item in node.body:
        if isinstance(item, ast.FunctionDef) and item.name.startswith("test"):
            texts = case_texts(item, tables or {})
            names += [item.name] if texts is None else [f"{item.name}__{case_name(t)}" for t in texts]
    return names


def parts(source, methods=False):
    tree = ast.parse(source)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    tables = {node.targets[0].id: node.value for node in tree.body
              if isinstance(node, ast.Assign) and len(node.targets) == 1
              and isinstance(node.targets[0], ast.Name) and isinstance(node.value, (ast.Tuple, ast.List))}

    def has_tests(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return False
        if test_methods(node, tables):
            return True
        return any(isinstance(base, ast.Name) and has_tests(base.id, seen + (name,))
                   for base in node.bases)

    def all_methods(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return []
        inherited = [m for base in node.bases if isinstance(base, ast.Name)
                     for m in all_methods(base.id, seen + (name,))]
        own = test_methods(node, tables)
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
