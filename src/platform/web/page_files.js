// Runs inside the game's module before main(): the folders where the game keeps its records
// and settings are kept in the browser (IndexedDB) under their usual names, and files the game
// finishes writing are handed on: saves are stored, screenshots offered as downloads.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
    const home = '/home/web_user';  // HOME in Emscripten's environment
    const kept = [home + '/.config/sabulor', home + '/.local/share/sabulor'];
    for (const folder of kept) {
        FS.mkdirTree(folder);
        FS.mount(IDBFS, {}, folder);
    }
    addRunDependency('saved-files');
    FS.syncfs(true, function (error) {
        if (error) {
            console.warn('sabulor: saved records and settings cannot be read: ' + error);
        }
        removeRunDependency('saved-files');
    });

    // One store at a time; a save during a store is stored after it.
    let storing = false;
    let again = false;
    function store() {
        if (storing) {
            again = true;
            return;
        }
        storing = true;
        FS.syncfs(false, function (error) {
            storing = false;
            if (error) {
                console.warn('sabulor: records and settings cannot be kept: ' + error);
            }
            if (again) {
                again = false;
                store();
            }
        });
    }

    function download(path) {
        const bytes = FS.readFile(path);
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/jpeg'}));
        link.download = path.substring(path.lastIndexOf('/') + 1);
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
    }

    // Every file the game writes ends with a rename into place (the atomic write).
    const rename = FS.rename;
    FS.rename = function (oldPath, newPath) {
        rename(oldPath, newPath);
        const full = PATH_FS.resolve(newPath);
        if (kept.some(function (folder) { return full.startsWith(folder + '/'); })) {
            store();
        } else if (/\.jpg$/i.test(full)) {
            download(full);
        }
    };
});
