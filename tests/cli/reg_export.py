"""The values of a registry editor's export (UTF-16, as `reg export` writes it), for comparing a
registry before and after: {key: {value name: data as written}}, a value continued over several
lines joined into one, and keys that hold no value left out (writing a value may leave its key
behind, empty, where there was none)."""


def values(path):
    text = open(path, encoding="utf-16").read()
    keys, key, last = {}, None, None
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.startswith("["):
            key, last = line.strip("[]"), None
        elif key is not None and (line.startswith('"') or line.startswith("@=")):
            name, _, data = line.partition("=") if line.startswith("@") else line[1:].partition('"=')
            last = name
            keys.setdefault(key, {})[last] = data
        elif key is not None and last is not None and line.startswith("  "):
            keys[key][last] += line.strip()
    return keys


def all_values(paths):
    """The values of several exports, one dictionary."""
    found = {}
    for path in paths:
        found.update(values(path))
    return found
