#!/usr/bin/env bash
# Prints the path of a Python 3.13 interpreter, or explains what is missing.
# pyenv keeps its versions under its root: $PYENV_ROOT, what `pyenv root` says, else ~/.pyenv.
roots=()
[ -n "$PYENV_ROOT" ] && roots+=("$PYENV_ROOT")
if command -v pyenv >/dev/null 2>&1 && r=$(pyenv root 2>/dev/null) && [ -n "$r" ]; then
  roots+=("$r")
fi
[ -n "$HOME" ] && roots+=("$HOME/.pyenv")
pyenv_pythons=()
for root in "${roots[@]}"; do
  pyenv_pythons+=("$root"/versions/3.13*/bin/python3.13)
done
for cand in python3.13 "${pyenv_pythons[@]}" /usr/local/bin/python3.13 /usr/bin/python3.13; do
  if p=$(command -v "$cand" 2>/dev/null) && "$p" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
    echo "$p"; exit 0
  fi
done
echo "no Python 3.13 interpreter found; install one (for example with pyenv) and put python3.13 on PATH" >&2
echo false
