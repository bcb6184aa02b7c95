// An issue in a zip archive, opened in the page: fflate (from npm, copied into the site as
// fflate.js, fetched when first needed) inflates the issue's files in memory. As the reader takes an archive, the three
// files are found by name in any case, in the archive's root or in one folder inside it; names
// that could lead outside are passed over, and no file is inflated past 64 MB. page.js asks
// this for a dropped or chosen .zip and for ?issue=NAME.zip.
"use strict";

const lectorArchive = (() => {
  const kMostBytes = 64 * 1024 * 1024;
  // fflate.js beside this script (at a shelf's root on a shelf), loaded only once a zip is
  // opened: most readings open none.
  const kFflate = new URL("fflate.js", document.currentScript?.src ?? document.baseURI).href;
  let fflateLoaded = null;
  function loadFflate() {
    fflateLoaded ??= new Promise((resolve, reject) => {
      const script = Object.assign(document.createElement("script"), { src: kFflate });
      script.onload = resolve;
      script.onerror = () => {
        fflateLoaded = null;
        reject(new Error("no se pudo cargar fflate.js, que abre los zip"));
      };
      document.head.append(script);
    });
    return fflateLoaded;
  }
  const kIssueNames = ["PANTALLA.DAT", "titulos.DAT", "VARIAS.DAT"];

  // The path inside, "./" and doubled slashes dropped; null where it is absolute or goes
  // through "..", which nothing follows.
  function innerPath(name) {
    if (name.startsWith("/") || name.startsWith("\\")) return null;
    const parts = name.split("/").filter((part) => part !== "" && part !== ".");
    return parts.includes("..") ? null : parts.join("/");
  }

  // The page's own lookup (page.js), so that a name matches here as the reader matches it.
  const isIssueName = (name) => kIssueNames.some((wanted) => matchName([name], wanted).found);

  function split(path) {
    const slash = path.lastIndexOf("/");
    return [path.slice(0, slash + 1), path.slice(slash + 1)];
  }

  // The folder inside ("" for the root, else "NAME/") whose files are the issue.
  function issueFolder(paths, shown) {
    const folders = new Set();
    for (const path of paths) {
      const [folder, name] = split(path);
      if (!folder.slice(0, -1).includes("/") && isIssueName(name)) folders.add(folder);
    }
    if (folders.has("")) return "";
    if (folders.size === 1) return [...folders][0];
    if (folders.size === 0) throw new Error(`${shown} no contiene ningún número`);
    throw new Error(`${shown} contiene ${folders.size} números: ábralos de uno en uno`);
  }

  // The names of the zip's encrypted entries, read from its central directory (bit 0 of each
  // entry's flags), which fflate does not look at: it would inflate them as garbage.
  function encryptedNames(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = bytes.length - 22;
    while (end >= 0 && view.getUint32(end, true) !== 0x06054b50) end--;
    const names = new Set();
    if (end < 0) return names;
    let at = view.getUint32(end + 16, true);
    for (let k = view.getUint16(end + 10, true); k > 0 && at + 46 <= end; k--) {
      if (view.getUint32(at, true) !== 0x02014b50) break;
      const nameLength = view.getUint16(at + 28, true);
      const skip = 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
      if (view.getUint16(at + 8, true) & 1) names.add(name);
      at += skip;
    }
    return names;
  }

  // {name: Uint8Array} of the issue in the zip's bytes; an Error says why there is none.
  async function issueFiles(bytes, shown) {
    await loadFflate();
    const listed = [];
    try {
      fflate.unzipSync(bytes, { filter: (file) => void listed.push(file) });
    } catch (error) {
      throw new Error(`${shown} no es un zip que se pueda leer (${error.message})`);
    }
    const inside = listed.map((file) => ({ ...file, path: innerPath(file.name) }))
      .filter((file) => file.path && !file.name.endsWith("/"));
    const folder = issueFolder(inside.map((file) => file.path), shown);
    const wanted = inside.filter((file) => split(file.path)[0] === folder && isIssueName(split(file.path)[1]));
    const large = wanted.find((file) => file.originalSize > kMostBytes);
    if (large) throw new Error(`${large.path} pasaría de 64 MB al descomprimirse`);
    const encrypted = encryptedNames(bytes);
    const locked = wanted.find((file) => encrypted.has(file.name));
    if (locked) throw new Error(`${shown} está cifrado (${locked.path}): no se puede leer sin su clave`);
    const names = new Set(wanted.map((file) => file.name));
    let unpacked;
    try {
      unpacked = fflate.unzipSync(bytes, { filter: (file) => names.has(file.name) });
    } catch (error) {
      throw new Error(`${shown} no se puede descomprimir (${error.message})`);
    }
    const files = {};
    for (const file of wanted) files[split(file.path)[1]] = unpacked[file.name];
    return files;
  }

  // Whether the URL that page.js makes of ?issue= (a folder's, ending in /) names a zip.
  const namesArchive = (url) => /\.zip\/$/i.test(url.pathname);

  // The issue of the zip at the folder-like URL, fetched.
  async function fetchIssue(url) {
    const file = new URL(url.href.slice(0, -1));
    const response = await fetch(file, { cache: "no-cache" });
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    return issueFiles(new Uint8Array(await response.arrayBuffer()), decodeURIComponent(file.pathname));
  }

  return { isArchiveName: (name) => /\.zip$/i.test(name), issueFiles, namesArchive, fetchIssue };
})();
