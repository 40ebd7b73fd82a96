"""The README's Python examples run as written, in order, in a folder that
holds estuary.rvxu as the README makes it."""
import re
import subprocess
import sys

import pytest


def test_readme_examples_run(data_dir, tmp_path, cli):
    readme = (data_dir.parents[1] / "README.md").read_text(encoding="utf-8")
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert len(blocks) == 2
    subprocess.run([cli, "convert", str(data_dir / "mesh" / "estuary.mesh"), "estuary.rvxu"], cwd=tmp_path,
                   check=True)
    for k, code in enumerate(blocks):
        (tmp_path / f"example{k}.py").write_text(code)
        run = subprocess.run([sys.executable, f"example{k}.py"], cwd=tmp_path, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        assert run.stdout.strip(), f"example {k} printed nothing"
    for name in ("tide.rvxu", "deep.rvxu"):
        assert (tmp_path / name).exists(), name
