# Sourced by the scripts: gives the programs (and the tests' Qt) a private runtime folder, mode 0700, when
# the session has none, as a desktop login would; otherwise Qt warns about XDG_RUNTIME_DIR at every start.
# The folder is removed when the sourcing script exits.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/labels-runtime.XXXXXX")
    chmod 0700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
    labels_runtime_dir=$XDG_RUNTIME_DIR
    trap 'rm -rf "$labels_runtime_dir"' EXIT
fi
