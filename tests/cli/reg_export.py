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


def folded(paths):
    """all_values with key and value names in lower case: Windows matches both without regard
    to case, and the export writes a key as it was first created."""
    return {key.lower(): {name.lower(): data for name, data in named.items()}
            for key, named in all_values(paths).items()}


def export_files(folder, count):
    """The files export_keys wrote to a folder: 1.reg ... count.reg."""
    return ["%s/%d.reg" % (folder, i) for i in range(1, count + 1)]
