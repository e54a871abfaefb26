def test_import():
    import velmora.linkwell, velmora.formwell, velmora.libs.korvane
