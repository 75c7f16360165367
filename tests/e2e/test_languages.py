"""One setup in several languages (Language=de,fr,ja): the table the stub
shows follows the user's UI language (Wine takes it from LC_ALL/LANG of
the wine process) or /LANG=, else the first; an unknown /LANG= is refused
as a bad switch is; the uninstaller speaks the language the product was
installed in, whatever the UI language when it runs. Each dialog is
captured under build/windows/e2e-artifacts/<case>/ for a look."""
import os
import shutil
import subprocess
import time

from test_deployment import log_entries, run_code, split_command, wine_font_replacements
from test_setup import UNINSTALL, reg_value, remove_keys
from test_stub import unique

LOCALES = {"de": "de_DE.UTF-8", "fr": "fr_FR.UTF-8", "ja": "ja_JP.UTF-8", "en": "en_US.UTF-8"}

# What each language's welcome and final notice say (the translations'
# lines 0, 3, 12, 13, 36), for a product named NAME.
TEXTS = {
    "de": ("Installation von NAME", "Dieses Programm installiert NAME auf Ihrem Computer.", "&Ja", "&Nein",
           "Die Installation ist abgeschlossen."),
    "fr": ("Installation de NAME", "Ce programme va installer NAME sur votre ordinateur.", "&Oui", "&Non",
           "Installation terminée."),
    "ja": ("NAME セットアップ", "NAME をこのコンピューターにインストールします。", "はい(&Y)", "いいえ(&N)",
           "セットアップが完了しました。"),
}


def artifacts(ctx):
    folder = ctx.windows / "e2e-artifacts" / ctx.name
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def robot_with_shots(ctx, steps, program, env, shots):
    """Runs the robot; at each "sleep:N" step named in `shots` the screen is
    captured into the case's artifacts as shots[N].png. Returns (exit
    code, transcript)."""
    args = ["wine", str(ctx.tool("robot")), "/deadline:90"] + steps + ["--"] + [str(p) for p in program]
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8",
                         errors="replace", env=env, start_new_session=True)
    out = []
    for line in p.stdout:
        out.append(line)
        for key, name in shots.items():
            if f"step sleep:{key}" in line and os.environ.get("DISPLAY"):
                time.sleep(0.6)  # the box paints itself
                shot = artifacts(ctx) / f"{name}.png"
                subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", str(shot)],
                               check=False, timeout=60)
                subprocess.run(["convert", str(shot), "-trim", "-bordercolor", "white", "-border", "8", str(shot)],
                               check=False, timeout=60)
    return p.wait(timeout=150), "".join(out)


def three_language_setup(ctx, name):
    src = ctx.work / "src"
    src.mkdir()
    (src / "a.txt").write_bytes(b"a")
    project = src / "p.ini"
    project.write_text(f"[Package]\nLanguage=de,fr,ja\nRegisterUninstall=yes\nFixedTargetFolder=C:\\{name}\n"
                       f"UninstallFolders=0\n[Messages]\nProductName={name}\n[Folders]\n0=<TargetDir>\n"
                       f"[Files]\na.txt=a.txt,0\n", encoding="utf-8")
    setup = ctx.work / "setup.exe"
    ctx.run([ctx.vqpack, "build", project, "-o", setup, "--stub", ctx.stubs, "--quiet"])
    return setup


def test_one_setup_shows_the_users_language_or_the_one_asked_for(ctx):
    name = unique(ctx, "lang")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    setup = three_language_setup(ctx, name)
    listing = ctx.run([ctx.vqpack, "list", setup]).stdout
    assert "Languages: 3" in listing and "in VQ_TEXTS" in listing, listing
    # Japanese drawn on a system of another language needs a font that has it.
    wine_font_replacements(ctx, {"Tahoma": "IPAGothic", "MS Sans Serif": "IPAGothic"})

    # (UI locale, /LANG=, the language shown). English is not carried: the
    # first table. No to the welcome question: nothing installed, exit 1.
    cases = [("de", None, "de"), ("fr", None, "fr"), ("ja", None, "ja"), ("en", None, "de"),
             ("de", "ja", "ja"), ("ja", "FR", "fr")]
    for k, (ui, lang, shown) in enumerate(cases):
        caption, welcome, yes, no, _ = (t.replace("NAME", name) for t in TEXTS[shown])
        env = dict(os.environ, LC_ALL=LOCALES[ui], LANG=LOCALES[ui])
        program = [ctx.winpath(setup)] + ([f"/LANG={lang}"] if lang else [])
        code, out = robot_with_shots(ctx, [f"wait:{caption}", "read", f"sleep:{1100 + k}", f"click:{no}", "end"],
                                     program, env, {1100 + k: f"welcome-ui-{ui}-lang-{lang or 'none'}-{shown}"})
        assert code == 1, (ui, lang, out)
        assert welcome in out and f'text="{yes}"' in out, (ui, lang, shown, out)
        for other in TEXTS:
            if other != shown:
                assert TEXTS[other][1].replace("NAME", name) not in out, (ui, lang, other, out)
    assert not ctx.drive_c(name).exists()

    # A language the setup does not carry: refused as a bad switch is, the
    # reason and the languages it has in the box and the log, exit code 8.
    log = ctx.work / "refused.log"
    env = dict(os.environ, LC_ALL=LOCALES["de"], LANG=LOCALES["de"])
    code, out = robot_with_shots(ctx, ["wait:Fehler", "read", "sleep:1200", "click:1", "end"],
                                 [ctx.winpath(setup), "/LANG=es", f"/LOG={ctx.winpath(log)}"], env,
                                 {1200: "refused-lang-es"})
    assert code == 8, out
    assert "it carries de,fr,ja." in out, out
    entries = log_entries(log.read_bytes().decode("utf-8", "replace"))
    assert any(c == "Command Line Code 270" and "/LANG=es" in m for _, c, m in entries), entries
    code, out = run_code(ctx, f"{ctx.winpath(setup)} /S /LANG=xx")
    assert code == 8 and not ctx.drive_c(name).exists(), out

    # /? lists the switch, in the language the setup shows.
    code, out = robot_with_shots(ctx, [f"wait:{TEXTS['fr'][0].replace('NAME', name)}", "read", "sleep:1300",
                                       "click:1", "end"], [ctx.winpath(setup), "/?"],
                                 dict(os.environ, LC_ALL=LOCALES["fr"], LANG=LOCALES["fr"]), {1300: "usage-fr"})
    assert code == 0 and "/LANG=code" in out and "la langue des textes" in out, out


def test_the_uninstaller_speaks_the_language_of_the_install(ctx):
    name = unique(ctx, "langun")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    setup = three_language_setup(ctx, name)
    wine_font_replacements(ctx, {"Tahoma": "IPAGothic", "MS Sans Serif": "IPAGothic"})
    # Installed in Japanese, asked for on a German system.
    caption, _, yes, _, done = (t.replace("NAME", name) for t in TEXTS["ja"])
    env = dict(os.environ, LC_ALL=LOCALES["de"], LANG=LOCALES["de"])
    code, out = robot_with_shots(ctx, [f"wait:{caption}", "click:" + yes, "wait:情報", "read", "sleep:1400",
                                       "click:OK", "end"], [ctx.winpath(setup), "/LANG=ja"], env,
                                 {1400: "install-ja-done"})
    assert code == 0, out
    assert done in out, out
    data = ctx.drive_c(name, name + ".del").read_bytes()[3:].decode("utf-8")
    assert "\r\n96=ja\r\n" in data, data

    # The uninstaller, run on that German system, asks and reports in Japanese.
    uninstall = split_command(reg_value(ctx, f"{UNINSTALL}\\{name}", "UninstallString"))
    uninstaller = ctx.winpath(ctx.windows / "src" / "uxUninst.exe")
    code, out = robot_with_shots(ctx, [f"wait:{name} のアンインストール", "read", "sleep:1500", "click:はい(&Y)",
                                       f"wait:{name} のアンインストール|timeout=30", "read", "sleep:1501", "click:OK",
                                       "end"], [uninstaller] + uninstall[1:], env,
                                 {1500: "uninstall-ja-question", 1501: "uninstall-ja-done"})
    assert code == 0, out
    assert f"{name} とそのすべてのコンポーネントを完全に削除しますか?" in out, out
    assert f"{name} はコンピューターから正常に削除されました。" in out, out
    assert "deinstallieren" not in out and "entfernt" not in out, out
    assert not ctx.drive_c(name).exists()
