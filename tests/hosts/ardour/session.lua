-- Run by ardour7-lua on the Dummy backend: makes a session with one MIDI track holding the test
-- pattern generator and the instrument, selects the kit, and exports the pattern as a WAV file.
-- Settings come from the environment: KORVAL_SESSION_DIR (made here, must not exist), KORVAL_RATE,
-- KORVAL_KIT (0..2), KORVAL_SECONDS (length exported), KORVAL_EXPORT_DIR, KORVAL_EXPORT_PRESET.
local function setting (name)
	local value = os.getenv (name)
	if value == nil or value == "" then
		error ("missing setting " .. name)
	end
	return value
end

-- Every Ardour object the script holds. They must all be gone before close_session (): a reference
-- left to the track or a plug-in outlives the session, and Lua's teardown then frees it after the
-- session it belongs to is destroyed.
local session, info, tracks, track, generator, instrument, plugin, program, export

local function finish (status)
	session, info, tracks, track, generator, instrument, plugin, program, export = nil
	collectgarbage ()
	close_session ()
	quit ()
	if status ~= 0 then
		os.exit (status)
	end
end

local function check (condition, what)
	if not condition then
		print ("FAIL " .. what)
		finish (1)
	end
end

local rate = math.tointeger (tonumber (setting ("KORVAL_RATE")))
local kit = math.tointeger (tonumber (setting ("KORVAL_KIT")))
local seconds = tonumber (setting ("KORVAL_SECONDS"))

assert (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "no Dummy backend")
session = create_session (setting ("KORVAL_SESSION_DIR"), "korval", rate)
assert (session, "cannot create the session")
check (session:sample_rate () == rate, "session runs at " .. session:sample_rate () .. " Hz, not " .. rate)

info = ARDOUR.LuaAPI.new_plugin_info ("Korvaltronique", ARDOUR.PluginType.LXVST)
check (not info:isnil (), "Ardour does not list Korvaltronique (was the scanner run, is LXVST_PATH set?)")

-- Strict I/O stays off: with it on, Ardour 7.3 now and then aborts while adding the instrument to the
-- new track ("Port already exists" for the track's first output), about one session in six on a busy
-- machine; with it off the track has the instrument's two outputs all the same.
tracks = session:new_midi_track (
	ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	false, info, nil, nil, 1, "Korvaltronique", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
check (tracks:size () == 1, "cannot add the MIDI track")
track = tracks:front ()

generator = ARDOUR.LuaAPI.new_luaproc (session, "Korvaltronique Test Pattern")
check (not generator:isnil (), "cannot make the pattern generator")
check (track:add_processor_by_index (generator, 0, nil, true) == 0, "cannot put the generator before the instrument")

instrument = track:nth_plugin (1)
check (not instrument:isnil () and instrument:display_name () == "Korvaltronique",
	"the track's second plug-in is not the instrument")
plugin = instrument:to_insert ():plugin (0)
program = plugin:preset_by_label ("Preset " .. kit)
check (program.uri ~= "", "the instrument offers no program " .. kit)
check (plugin:load_preset (program), "cannot select program " .. kit)
print ("track: " .. track:nth_plugin (0):display_name () .. " -> " .. instrument:display_name ()
	.. ", program " .. program.uri .. ", " .. plugin:parameter_count () .. " parameters")

export = session:simple_export ()
export:set_folder (setting ("KORVAL_EXPORT_DIR"))
export:set_name ("korval")
export:set_range (0, math.floor (seconds * rate))
check (export:set_preset (setting ("KORVAL_EXPORT_PRESET")), "the export preset is not installed")
check (export:run_export (), "the export failed")

finish (0)
