// Runs inside the game's module as soon as its script has run, while its code is still being
// made ready, so that reading the browser's storage adds nothing to the wait: the folders where
// the game keeps its records and settings are kept in the browser (IndexedDB) under their usual
// names, and files the game finishes writing are handed on: saves are stored, screenshots
// offered as downloads.
Module['preInit'] = Module['preInit'] || [];
Module['preInit'].push(function () {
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

// The start picture is decoded by the browser as soon as the files are in (on the browser's own
// threads, while the module starts) instead of by the module once main() asks for it: the game
// takes its pixels from Module.decodedAhead (files_web.cpp), which puts the first picture on the
// screen sooner. Nothing waits for it: a picture asked for while the browser still decodes it,
// or that the browser cannot decode, is decoded by the module as before.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
    const ahead = ['/files/start.jpg'];
    Module.decodedAhead = new Map();
    if (typeof createImageBitmap !== 'function' || typeof OffscreenCanvas !== 'function') {
        return;
    }
    function decode(path, bytes) {
        Module.decodedAhead.set(path, null);  // on its way; a request now gives up on it
        createImageBitmap(new Blob([bytes], {type: 'image/jpeg'}),
                          {premultiplyAlpha: 'none', colorSpaceConversion: 'none'})
            .then(function (bitmap) {
                if (!Module.decodedAhead.has(path)) {
                    bitmap.close();
                    return;
                }
                const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
                const context = canvas.getContext('2d', {willReadFrequently: true});
                context.drawImage(bitmap, 0, 0);
                bitmap.close();
                Module.decodedAhead.set(path, context.getImageData(0, 0, canvas.width, canvas.height));
            })
            .catch(function () {
                Module.decodedAhead.delete(path);
            });
    }
    // The data package hands over its files before this runs when it arrived first, else later.
    const pending = [];
    for (const path of ahead) {
        if (FS.analyzePath(path).exists) {
            decode(path, FS.readFile(path));
        } else {
            pending.push(path);
        }
    }
    if (pending.length > 0) {
        const create = Module['FS_createDataFile'];
        Module['FS_createDataFile'] = function (parent, name, data) {
            const node = create.apply(this, arguments);
            const folder = typeof parent === 'string' ? parent : FS.getPath(parent);
            const path = PATH_FS.resolve(name ? PATH.join2(folder, name) : folder);
            if (pending.includes(path)) {
                decode(path, data);
            }
            return node;
        };
    }
});
