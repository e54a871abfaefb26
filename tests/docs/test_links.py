"""Every link between the pages (README.md, docs/*.md) reaches a file of the repository and, when
it names one, a heading of that page, anchored as the repository's web view anchors it."""

import pathlib
import re
from collections import Counter

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
LINK = re.compile(r"\]\(([^)\s]+)\)")


def prose(page):
    """The page without its code blocks, where a bracket is code, not a link."""
    return re.sub(r"^```.*?^```", "", page.read_text(encoding="utf-8"), flags=re.S | re.M)


def anchors(page):
    """The anchors of the page's headings: lower case, punctuation but - and _ dropped, blanks
    as -, a repeated one numbered."""
    seen, out = Counter(), set()
    for heading in re.findall(r"^#{1,6} (.+)$", prose(page), re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        out.add(slug if not seen[slug] else f"{slug}-{seen[slug]}")
        seen[slug] += 1
    return out


# A web address is not checked here.
LINKS = [pytest.param(page, target, id=f"{page.name}->{target}")
         for page in PAGES for target in LINK.findall(prose(page))
         if not re.match(r"[a-z]+:", target)]


def test_the_pages_link_to_each_other():
    assert len(LINKS) > 50


@pytest.mark.parametrize("page, target", LINKS)
def test_a_link_reaches_its_page_and_heading(page, target):
    path, _, anchor = target.partition("#")
    reached = (page.parent / path).resolve() if path else page
    assert reached.exists(), target
    if anchor:
        assert anchor in anchors(reached), (target, sorted(anchors(reached)))
