/*
 * Builds the 401 page that "/" shows without a valid key from a fixed head, one of two bilingual
 * bodies, and a fixed tail. The no-key body's script reloads "/" with a key kept in the browser's
 * localStorage, if there is one. The stale-key body's script deletes that kept key. Both scripts
 * ignore storage errors.
 */
#include "remote/PairingHintPage.h"

namespace {

// The head opens the main element and leaves it open; each body closes it before its script.
const char kHead[] = R"KXPAGE(<!DOCTYPE html>
<html lang="sr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="theme-color" content="#090d16">
<title>Korvex Studio - Remote</title>
<style>
html,body{height:100%;margin:0;background:#07090e;color:#f3f4f6;font-family:system-ui,-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif}
main{display:flex;flex-direction:column;justify-content:center;align-items:center;height:100%;padding:24px;box-sizing:border-box;text-align:center;gap:12px}
h1{font-size:20px;margin:0;color:#00ff66}
p{margin:0;color:#94a3b8;max-width:420px;line-height:1.4}
</style>
</head>
<body>
<main id="pairing">
)KXPAGE";

// If the kept key is itself stale, the reload presents it, the server answers with the stale-key
// body, and that body removes it, so the redirect cannot repeat.
const char kNoKey[] = R"KXPAGE(<h1>Skenirajte QR kod / Scan the QR code</h1>
<p>Otvorite Remote Control u programu Korvex Studio na računaru i skenirajte QR kod telefonom.</p>
<p>Open Remote Control in Korvex Studio on the computer and scan its QR code with this phone.</p>
</main>
<script>
try {
  var kept = localStorage.getItem("korvexKey");
  if (kept) location.replace("/?key=" + encodeURIComponent(kept));
} catch (e) {}
</script>
)KXPAGE";

const char kStaleKey[] = R"KXPAGE(<h1>Link više ne važi / This link no longer works</h1>
<p>Ključ za uparivanje je promenjen. Skenirajte novi QR kod u programu Korvex Studio na računaru.</p>
<p>The pairing key was renewed. Scan the new QR code in Korvex Studio on the computer.</p>
</main>
<script>
try { localStorage.removeItem("korvexKey"); } catch (e) {}
</script>
)KXPAGE";

const char kTail[] = "</body>\n</html>\n";

} // namespace

namespace PairingHintPage {

QByteArray html(bool staleKey)
{
    // All three parts are constants, so nothing here needs escaping.
    return QByteArray(kHead) + (staleKey ? kStaleKey : kNoKey) + kTail;
}

} // namespace PairingHintPage
