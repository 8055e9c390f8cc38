# Our changes to the duktape source, applied to a copy in the build tree:
#   cmake -DSRC=<duktape.c> -DDST=<copy> -P patch_duktape.cmake
# Each change names the exact text it replaces; when that text is not found
# exactly once (another duktape version), the build stops here so that the
# change is looked at again. The JScript tests pin every change.
file(READ "${SRC}" text)

function(zn_change why old new)
  string(FIND "${text}" "${old}" first)
  string(FIND "${text}" "${old}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "duktape source: no single match for the change \"${why}\"")
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

# A labelled statement other than a block, `if`, `with` or a loop (e.g.
# `done: break done;` or a labelled `try`) left its break jump unfilled,
# and breaking to the label ran an invalid instruction.
zn_change("break to any labelled statement"
"	if (label_id >= 0) {
		duk__emit_bc(comp_ctx, DUK_OP_ENDLABEL, (duk_regconst_t) label_id);
	}"
"	if (label_id >= 0) {
		duk_compiler_instr *zn_break_slot = duk__get_instr_ptr(comp_ctx, pc_at_entry + 1);
		if (DUK_DEC_OP(zn_break_slot->ins) == DUK_OP_INVALID) {
			duk__patch_jump_here(comp_ctx, pc_at_entry + 1); /* break jump */
		}
		duk__emit_bc(comp_ctx, DUK_OP_ENDLABEL, (duk_regconst_t) label_id);
	}")

# The error of a call to a missing method is made before the call and took
# the position the executor last stored, so it named an earlier line.
zn_change("method call errors on their own line"
"	entry_top = duk_get_top(thr);

	/* [ <nargs> target ] */"
"	entry_top = duk_get_top(thr);
	duk_hthread_sync_currpc(thr);

	/* [ <nargs> target ] */")

# The classic engine knows no \\v escape: \"\\v\" is \"v\".
zn_change("no vertical tab escape"
"			case 'v':
				emitcp = 0x000b;
				break;"
"			case 'v':
				emitcp = 0x0076;
				break;")

# A comma before the closing bracket of an array literal adds an element,
# as in the classic engine: [1,].length is 2, [,].length is 2.
zn_change("trailing comma in array literals"
"					/* comma after a value, expected */
					duk__advance(comp_ctx);
					require_comma = 0;"
"					/* comma after a value, expected */
					duk__advance(comp_ctx);
					require_comma = 0;
					if (comp_ctx->curr_token.t == DUK_TOK_RBRACKET) {
						curr_idx++;
					}")

zn_change("trailing elision in array literals"
"					/* elision - flush */
					curr_idx++;
					duk__advance(comp_ctx);"
"					/* elision - flush */
					curr_idx++;
					duk__advance(comp_ctx);
					if (comp_ctx->curr_token.t == DUK_TOK_RBRACKET) {
						curr_idx++;
					}")

# Host objects reach scripts as callable proxies (a collection is called for
# its default member: Layers(1)), yet they are objects to the script, as
# in the classic engine: typeof gives "object".
zn_change("typeof of a host object"
"		if (DUK_HOBJECT_IS_CALLABLE(obj)) {
			stridx = DUK_STRIDX_LC_FUNCTION;"
"		if (DUK_HOBJECT_IS_CALLABLE(obj) && !DUK_HOBJECT_IS_PROXY(obj)) {
			stridx = DUK_STRIDX_LC_FUNCTION;")

# A property read that starts a method call (o.m(...)) tells the host
# bridge so: on objects without type information the bridge then calls the
# member instead of reading it as a property first (zn_duk_config.h).
zn_change("method reads known to the host bridge"
"		duk_tval *tv__targ; \\
		(void) duk_hobject_getprop(thr, (barg), (carg)); \\"
"		duk_tval *tv__targ; \\
		zn_jscript_method_base = DUK_TVAL_IS_OBJECT((barg)) ? (void *) DUK_TVAL_GET_OBJECT((barg)) : NULL; \\
		zn_jscript_method_key = DUK_TVAL_IS_STRING((carg)) ? (void *) DUK_TVAL_GET_STRING((carg)) : NULL; \\
		(void) duk_hobject_getprop(thr, (barg), (carg)); \\
		zn_jscript_method_base = NULL; \\")

# A loop over a group that matches the empty string (/()*/, /(a*)*b/)
# recursed until the recursion limit, or looped for good when not greedy.
# The executor now remembers the loop it went round last and the input
# position it was at: a round that comes back to the same loop at the same
# position matched nothing and fails, as the language wants.
zn_change("regexp loop state"
"	duk_uint32_t steps_count;
	duk_uint32_t steps_limit;
};"
"	duk_uint32_t steps_count;
	duk_uint32_t steps_limit;
	const duk_uint8_t *zn_loop_pc;
	const duk_uint8_t *zn_loop_sp;
};")
zn_change("regexp loop state starts empty"
"	re_ctx.saved = NULL;
	re_ctx.recursion_limit = DUK_USE_REGEXP_EXECUTOR_RECLIMIT;"
"	re_ctx.saved = NULL;
	re_ctx.zn_loop_pc = NULL;
	re_ctx.zn_loop_sp = NULL;
	re_ctx.recursion_limit = DUK_USE_REGEXP_EXECUTOR_RECLIMIT;")
zn_change("no empty rounds of a lazy loop"
"			skip = duk__bc_get_i32(re_ctx, &pc);
			sub_sp = duk__match_regexp(re_ctx, pc, sp);
			if (sub_sp) {
				sp = sub_sp;
				goto match;
			}
			pc += skip;
			break;"
"			skip = duk__bc_get_i32(re_ctx, &pc);
			sub_sp = duk__match_regexp(re_ctx, pc, sp);
			if (sub_sp) {
				sp = sub_sp;
				goto match;
			}
			if (skip < 0) {
				if (re_ctx->zn_loop_pc == pc && re_ctx->zn_loop_sp == sp) {
					goto fail;
				}
				re_ctx->zn_loop_pc = pc;
				re_ctx->zn_loop_sp = sp;
			}
			pc += skip;
			break;")
zn_change("no empty rounds of a greedy loop"
"			skip = duk__bc_get_i32(re_ctx, &pc);
			sub_sp = duk__match_regexp(re_ctx, pc + skip, sp);
			if (sub_sp) {
				sp = sub_sp;
				goto match;
			}
			break;"
"			skip = duk__bc_get_i32(re_ctx, &pc);
			if (skip < 0) {
				const duk_uint8_t *zn_pc = re_ctx->zn_loop_pc;
				const duk_uint8_t *zn_sp = re_ctx->zn_loop_sp;
				if (zn_pc == pc && zn_sp == sp) {
					goto fail;
				}
				re_ctx->zn_loop_pc = pc;
				re_ctx->zn_loop_sp = sp;
				sub_sp = duk__match_regexp(re_ctx, pc + skip, sp);
				re_ctx->zn_loop_pc = zn_pc;
				re_ctx->zn_loop_sp = zn_sp;
			} else {
				sub_sp = duk__match_regexp(re_ctx, pc + skip, sp);
			}
			if (sub_sp) {
				sp = sub_sp;
				goto match;
			}
			break;")

# Functions keep the text they were written as: Function.prototype.toString
# gives it back (new Function bodies as "function anonymous(...) {...}").
# The built-ins written in script keep none and show as native code.
zn_change("functions remember their source text"
"	duk__parse_func_like_raw(comp_ctx, flags); /* pushes function template */
"
"	zn_src_start = comp_ctx->prev_token.start_offset;
	duk__parse_func_like_raw(comp_ctx, flags); /* pushes function template */
	if (!zn_jscript_no_source && comp_ctx->prev_token.start_offset >= zn_src_start) {
		duk_push_lstring(thr,
		                 (const char *) comp_ctx->lex.input + zn_src_start,
		                 comp_ctx->prev_token.start_offset + 1 - zn_src_start);
		duk_xdef_prop_stridx_short(thr, -2, DUK_STRIDX_INT_SOURCE, DUK_PROPDESC_FLAGS_NONE);
	}
")
zn_change("source start of an inner function"
"	duk_compiler_func old_func;
	duk_idx_t entry_top;
	duk_int_t fnum;
"
"	duk_compiler_func old_func;
	duk_idx_t entry_top;
	duk_int_t fnum;
	duk_size_t zn_src_start;
")
zn_change("source text of a constructed function"
"	duk_push_literal(thr, \"anonymous\");
	duk_xdef_prop_stridx_short(thr, -2, DUK_STRIDX_NAME, DUK_PROPDESC_FLAGS_C);
"
"	duk_push_literal(thr, \"anonymous\");
	duk_xdef_prop_stridx_short(thr, -2, DUK_STRIDX_NAME, DUK_PROPDESC_FLAGS_C);
	duk_push_literal(thr, \"function anonymous(\");
	duk_dup_1(thr);
	duk_push_literal(thr, \") {\\n\");
	duk_dup_0(thr);
	duk_push_literal(thr, \"\\n}\");
	duk_concat(thr, 5);
	duk_xdef_prop_stridx_short(thr, -2, DUK_STRIDX_INT_SOURCE, DUK_PROPDESC_FLAGS_NONE);
")
zn_change("function text from the source"
"		if (DUK_HOBJECT_IS_COMPFUNC(obj)) {
			duk_push_sprintf(thr, \"function %s() { [ecmascript code] }\", (const char *) func_name);"
"		if (DUK_HOBJECT_IS_COMPFUNC(obj)) {
			duk_get_prop_stridx_short(thr, -2, DUK_STRIDX_INT_SOURCE);
			if (duk_is_string(thr, -1)) {
				return 1;
			}
			duk_pop(thr);
			duk_push_sprintf(thr, \"function %s() { [native code] }\", (const char *) func_name);")

# A named function expression also declares its name in the enclosing
# function (or program), hoisted like a function declaration, as the
# classic engine's compiler does: the declaration is a second function
# made from the same code. Not in the built-ins written in script.
zn_change("named function expressions declare their name"
"		/* curr_token follows 'function' */
		fnum = duk__parse_func_like_fnum(comp_ctx, 0 /*flags*/);"
"		/* curr_token follows 'function' */
		if (comp_ctx->curr_func.in_scanning && !comp_ctx->curr_func.is_strict &&
		    !zn_jscript_no_source && comp_ctx->curr_token.t_nores == DUK_TOK_IDENTIFIER) {
			duk_uarridx_t zn_n;
			fnum = duk__parse_func_like_fnum(comp_ctx, DUK__FUNC_FLAG_PUSHNAME_PASS1);
			zn_n = (duk_uarridx_t) duk_get_length(thr, comp_ctx->curr_func.decls_idx);
			duk_put_prop_index(thr, comp_ctx->curr_func.decls_idx, zn_n);
			duk_push_int(thr, (duk_int_t) (DUK_DECL_TYPE_FUNC + (fnum << 8)));
			duk_put_prop_index(thr, comp_ctx->curr_func.decls_idx, zn_n + 1);
		} else {
			fnum = duk__parse_func_like_fnum(comp_ctx, 0 /*flags*/);
		}")

# typeof of a host member whose read fails is "unknown": a property read
# that typeof takes tells the host bridge so, and the bridge answers a
# failed read with a marker that typeof names.
zn_change("property reads for typeof known to the host bridge"
"		 * C -> key reg/const \\
		 */ \\
		(void) duk_hobject_getprop(thr, (barg), (carg)); \\
		DUK__REPLACE_TOP_A_BREAK(); \\"
"		 * C -> key reg/const \\
		 */ \\
		if (DUK_UNLIKELY(DUK_DEC_OP(*curr_pc) == DUK_OP_TYPEOF) && DUK_TVAL_IS_OBJECT((barg)) && \\
		    DUK_HOBJECT_IS_PROXY(DUK_TVAL_GET_OBJECT((barg)))) { \\
			zn_jscript_typeof_base = (void *) DUK_TVAL_GET_OBJECT((barg)); \\
		} \\
		(void) duk_hobject_getprop(thr, (barg), (carg)); \\
		DUK__REPLACE_TOP_A_BREAK(); \\")
zn_change("typeof of a failed host read"
"			tv = DUK__REGP_BC(ins);
			stridx = duk_js_typeof_stridx(tv);"
"			tv = DUK__REGP_BC(ins);
			if (DUK_UNLIKELY(DUK_TVAL_IS_LIGHTFUNC(tv) &&
			                 DUK_TVAL_GET_LIGHTFUNC_FUNCPTR(tv) == zn_jscript_unknown_marker)) {
				duk_push_literal(thr, \"unknown\");
				DUK__REPLACE_TOP_A_BREAK();
			}
			stridx = duk_js_typeof_stridx(tv);")

# Host objects are proxies whose handler is the bridge's: a property read
# of one goes straight to the bridge (zn_jscript_proxy_get) instead of
# looking up and calling the get trap, the engine's slowest path for the
# reads scripts make most.
zn_change("host object reads straight to the bridge"
"		if (DUK_UNLIKELY(DUK_HOBJECT_IS_PROXY(curr))) {
			duk_hobject *h_target;

			if (duk__proxy_check_prop(thr, curr, DUK_STRIDX_GET, tv_key, &h_target)) {
				/* -> [ ... trap handler ] */
				DUK_DDD(DUK_DDDPRINT(\"-> proxy object 'get' for key %!T\", (duk_tval *) tv_key));"
"		if (DUK_UNLIKELY(DUK_HOBJECT_IS_PROXY(curr))) {
			duk_hobject *h_target;

			if (zn_jscript_proxy_get((void *) thr, (void *) curr, (void *) tv_key, (void *) tv_obj)) {
				return 1;
			}
			if (duk__proxy_check_prop(thr, curr, DUK_STRIDX_GET, tv_key, &h_target)) {
				/* -> [ ... trap handler ] */
				DUK_DDD(DUK_DDDPRINT(\"-> proxy object 'get' for key %!T\", (duk_tval *) tv_key));")

# Calling a host object runs its target (the bridge's handler has no call
# traps): the engine no longer looks the traps up on every call.
zn_change("host object calls straight to the target"
"	duk_push_hobject(thr, h_proxy->handler);
	rc = duk_get_prop_stridx_short(thr, -1, (*call_flags & DUK_CALL_FLAG_CONSTRUCT) ? DUK_STRIDX_CONSTRUCT : DUK_STRIDX_APPLY);"
"	if (zn_jscript_host_hooks.is_host_handler((void *) thr, (void *) h_proxy->handler)) {
		/* As for a proxy without the trap, without pushing the handler. */
		if ((*call_flags & DUK_CALL_FLAG_CONSTRUCT) && !(*call_flags & DUK_CALL_FLAG_DEFAULT_INSTANCE_UPDATED)) {
			*call_flags |= DUK_CALL_FLAG_DEFAULT_INSTANCE_UPDATED;
			duk__update_default_instance_proto(thr, idx_func);
		}
		duk_push_hobject(thr, h_proxy->target);
		duk_replace(thr, idx_func);
		return;
	}
	duk_push_hobject(thr, h_proxy->handler);
	rc = duk_get_prop_stridx_short(thr, -1, (*call_flags & DUK_CALL_FLAG_CONSTRUCT) ? DUK_STRIDX_CONSTRUCT : DUK_STRIDX_APPLY);")

# A global name (a variable of the program, a named item) was looked up
# twice on every read: once to learn that the global object or one of its
# prototypes has it, and once more by the generic property read. A name
# found as a plain value on ordinary objects is now read where the first
# lookup finds it; accessors, proxies and exotic objects go the old way.
zn_change("global names read in one lookup"
"	duk_tval *value; /* for register-bound and declarative env identifiers */
	duk_uint_t attrs; /* property attributes for identifier (relevant if value != NULL) */
	duk_bool_t has_this; /* for object-bound identifiers: provide 'this' binding */
} duk__id_lookup_result;"
"	duk_tval *value; /* for register-bound and declarative env identifiers */
	duk_uint_t attrs; /* property attributes for identifier (relevant if value != NULL) */
	duk_bool_t has_this; /* for object-bound identifiers: provide 'this' binding */
	duk_tval *zn_plain; /* object-bound: the plain value found, else NULL */
	duk_hobject *zn_plain_holder; /* the object that has it */
	duk_uint_t zn_plain_attrs; /* and its attributes */
	duk_uint32_t zn_plain_slot; /* and its entry */
} duk__id_lookup_result;")
zn_change("one lookup finds a plain global value"
"				found = duk_hobject_hasprop_raw(thr, target, name);
			}"
"				duk_hobject *zn_obj = target;
				duk_uint_t zn_sanity = DUK_HOBJECT_PROTOTYPE_CHAIN_SANITY;
				found = 0;
				for (;;) {
					duk_int_t zn_e;
					duk_int_t zn_h;
					if (zn_obj == NULL) {
						break;
					}
					if (DUK_HOBJECT_HAS_EXOTIC_BEHAVIOR(zn_obj) || DUK_HOBJECT_HAS_ARRAY_PART(zn_obj) ||
					    zn_sanity-- == 0) {
						found = duk_hobject_hasprop_raw(thr, target, name);
						break;
					}
					if (duk_hobject_find_entry(thr->heap, zn_obj, name, &zn_e, &zn_h)) {
						found = 1;
						if (!DUK_HOBJECT_E_SLOT_IS_ACCESSOR(thr->heap, zn_obj, zn_e)) {
							out->zn_plain = DUK_HOBJECT_E_GET_VALUE_TVAL_PTR(thr->heap, zn_obj, zn_e);
							out->zn_plain_holder = zn_obj;
							out->zn_plain_attrs = DUK_HOBJECT_E_GET_FLAGS(thr->heap, zn_obj, zn_e);
							out->zn_plain_slot = (duk_uint32_t) zn_e;
						}
						break;
					}
					zn_obj = DUK_HOBJECT_GET_PROTOTYPE(thr->heap, zn_obj);
				}
			}")
zn_change("a global name's plain value read where it was found"
"	parents = 1; /* follow parent chain */
	if (duk__get_identifier_reference(thr, env, name, act, parents, &ref)) {
		if (ref.value) {
			duk_push_tval(thr, ref.value);
			duk_push_undefined(thr);
		} else {"
"	parents = 1; /* follow parent chain */
	if (env != NULL && env == thr->builtins[DUK_BIDX_GLOBAL_ENV]) {
		duk_tval *zn_tv = zn_global_lookup_remembered(thr, env, name, 0);
		if (zn_tv != NULL) {
			duk_push_tval(thr, zn_tv);
			duk_push_undefined(thr);
			return 1;
		}
	}
	ref.zn_plain = NULL;
	if (duk__get_identifier_reference(thr, env, name, act, parents, &ref)) {
		if (ref.value) {
			duk_push_tval(thr, ref.value);
			duk_push_undefined(thr);
		} else if (ref.zn_plain) {
			if (env != NULL && env == thr->builtins[DUK_BIDX_GLOBAL_ENV] && !ref.has_this) {
				zn_global_lookup_remember(thr, env, name, &ref);
			}
			duk_push_tval(thr, ref.zn_plain);
			if (ref.has_this) {
				duk_push_hobject(thr, ref.holder);
			} else {
				duk_push_undefined(thr);
			}
		} else {")

# A global name read again (rs on every round of a loop at the top of a
# script) is found where it was found last, without the lookup along the
# global object's prototypes. What was found is trusted while no object
# has gained a property, moved its property table or changed its prototype
# since (the heap counts those changes), and while the entry still holds
# the name as a plain value; else the name is looked up as before.
zn_change("the heap remembers where global names were found"
"struct duk_heap {
	duk_small_uint_t flags;
"
"typedef struct {
	duk_hstring *name;
	duk_hobject *env;
	duk_hobject *holder;
	duk_size_t epoch;
	duk_uint32_t slot;
} zn_global_name;
#define ZN_GLOBAL_NAMES 64 /* in pairs */

struct duk_heap {
	duk_small_uint_t flags;
")
zn_change("the heap's remembered global names"
"	duk_int_t stats_envrec_pushclosure;
#endif
};"
"	duk_int_t stats_envrec_pushclosure;
#endif

	/* Changes to any object's properties or prototype, and the global
	 * names found since the last one (duk__getvar_helper). */
	duk_size_t zn_props_epoch;
	zn_global_name zn_global_names[ZN_GLOBAL_NAMES];
};")
zn_change("a new property is a change of the heap's objects"
"	idx = DUK_HOBJECT_POSTINC_ENEXT(obj);
"
"	idx = DUK_HOBJECT_POSTINC_ENEXT(obj);
	thr->heap->zn_props_epoch++;
")
zn_change("a property table moved is a change of the heap's objects"
"	DUK_STATS_INC(thr->heap, stats_object_realloc_props);
"
"	DUK_STATS_INC(thr->heap, stats_object_realloc_props);
	thr->heap->zn_props_epoch++;
")
zn_change("a new prototype is a change of the heap's objects"
"DUK_INTERNAL void duk_hobject_set_prototype_updref(duk_hthread *thr, duk_hobject *h, duk_hobject *p) {
"
"DUK_INTERNAL void duk_hobject_set_prototype_updref(duk_hthread *thr, duk_hobject *h, duk_hobject *p) {
	thr->heap->zn_props_epoch++;
")
zn_change("where a global name was found, remembered"
"	duk_uint32_t zn_plain_slot; /* and its entry */
} duk__id_lookup_result;
"
"	duk_uint32_t zn_plain_slot; /* and its entry */
} duk__id_lookup_result;

/* The plain value of name where the global environment env last found it,
 * or NULL when that may no longer hold. for_write: only an own writable
 * value of the global object. */
DUK_LOCAL duk_tval *zn_global_lookup_remembered(duk_hthread *thr, duk_hobject *env, duk_hstring *name, duk_bool_t for_write) {
	duk_heap *heap = thr->heap;
	zn_global_name *c = &heap->zn_global_names[((duk_uintptr_t) name >> 4) & (ZN_GLOBAL_NAMES - 2)];
	duk_hobject *h;
	duk_uint32_t e;
	duk_small_uint_t flags;

	if (c->name != name) {
		c++;
	}
	if (c->name != name || c->env != env || c->epoch != heap->zn_props_epoch) {
		return NULL;
	}
	h = c->holder;
	e = c->slot;
	if (e >= DUK_HOBJECT_GET_ENEXT(h) || DUK_HOBJECT_E_GET_KEY(heap, h, e) != name) {
		return NULL;
	}
	flags = DUK_HOBJECT_E_GET_FLAGS(heap, h, e);
	if (flags & DUK_PROPDESC_FLAG_ACCESSOR) {
		return NULL;
	}
	if (for_write && (h != ((duk_hobjenv *) env)->target || !(flags & DUK_PROPDESC_FLAG_WRITABLE))) {
		return NULL;
	}
	return DUK_HOBJECT_E_GET_VALUE_TVAL_PTR(heap, h, e);
}

DUK_LOCAL void zn_global_lookup_remember(duk_hthread *thr, duk_hobject *env, duk_hstring *name, duk__id_lookup_result *ref) {
	duk_heap *heap = thr->heap;
	zn_global_name *c = &heap->zn_global_names[((duk_uintptr_t) name >> 4) & (ZN_GLOBAL_NAMES - 2)];

	/* Two entries per name: the first unless it holds another name found
	 * since the last change. */
	if (c->name != name && c->epoch == heap->zn_props_epoch && c->name != NULL) {
		c++;
	}
	c->name = name;
	c->env = env;
	c->holder = ref->zn_plain_holder;
	c->slot = ref->zn_plain_slot;
	c->epoch = heap->zn_props_epoch;
}
")

# An assignment to a global name (s = s + 1 at the top of a script) is
# written where the lookup found the name when it is a writable plain value
# of the global object itself, as the generic property write would.
zn_change("global names written where they are found"
"	parents = 1; /* follow parent chain */

	if (duk__get_identifier_reference(thr, env, name, act, parents, &ref)) {
		if (ref.value && (ref.attrs & DUK_PROPDESC_FLAG_WRITABLE)) {"
"	parents = 1; /* follow parent chain */
	if (env != NULL && env == thr->builtins[DUK_BIDX_GLOBAL_ENV]) {
		duk_tval *zn_tv = zn_global_lookup_remembered(thr, env, name, 1);
		if (zn_tv != NULL) {
			DUK_TVAL_SET_TVAL_UPDREF(thr, zn_tv, &tv_tmp_val); /* side effects */
			return;
		}
	}
	ref.zn_plain = NULL;

	if (duk__get_identifier_reference(thr, env, name, act, parents, &ref)) {
		if (!ref.value && ref.zn_plain && ref.zn_plain_holder == ref.holder &&
		    (ref.zn_plain_attrs & DUK_PROPDESC_FLAG_WRITABLE)) {
			DUK_TVAL_SET_TVAL_UPDREF(thr, ref.zn_plain, &tv_tmp_val); /* side effects */
		} else if (ref.value && (ref.attrs & DUK_PROPDESC_FLAG_WRITABLE)) {")

# A global name read by the executor (rs in a loop at the top of a script)
# is copied from where it was remembered straight into its register,
# without the generic lookup's pushes and pops.
zn_change("the executor knows remembered global names"
"DUK_LOCAL_DECL void duk__js_execute_bytecode_inner(duk_hthread *entry_thread, duk_activation *entry_act);"
"DUK_LOCAL_DECL void duk__js_execute_bytecode_inner(duk_hthread *entry_thread, duk_activation *entry_act);
DUK_LOCAL_DECL duk_tval *zn_global_lookup_remembered(duk_hthread *thr, duk_hobject *env, duk_hstring *name, duk_bool_t for_write);")
zn_change("global names read by the executor where they were found"
"			act = thr->callstack_curr;
			DUK_ASSERT(act != NULL);
			(void) duk_js_getvar_activation(thr, act, name, 1 /*throw*/); /* -> [... val this] */"
"			act = thr->callstack_curr;
			DUK_ASSERT(act != NULL);
			if (act->lex_env != NULL && act->lex_env == thr->builtins[DUK_BIDX_GLOBAL_ENV]) {
				duk_tval *zn_tv = zn_global_lookup_remembered(thr, act->lex_env, name, 0);
				if (zn_tv != NULL) {
					duk_tval *zn_reg = DUK__REGP_A(ins);
					DUK_TVAL_SET_TVAL_UPDREF(thr, zn_reg, zn_tv); /* side effects */
					break;
				}
			}
			(void) duk_js_getvar_activation(thr, act, name, 1 /*throw*/); /* -> [... val this] */")

# A property read of a host object by the executor (rs.EOF, f.Value) goes
# to the bridge at once; the generic read, which would come to the same
# place after its checks for other kinds of objects, takes the rest.
zn_change("the executor's property reads"
"DUK_LOCAL_DECL duk_tval *zn_global_lookup_remembered(duk_hthread *thr, duk_hobject *env, duk_hstring *name, duk_bool_t for_write);"
"DUK_LOCAL_DECL duk_tval *zn_global_lookup_remembered(duk_hthread *thr, duk_hobject *env, duk_hstring *name, duk_bool_t for_write);
DUK_LOCAL DUK_ALWAYS_INLINE void zn_executor_getprop(duk_hthread *thr, duk_tval *tv_obj, duk_tval *tv_key) {
	if (DUK_TVAL_IS_OBJECT(tv_obj) && DUK_HOBJECT_IS_PROXY(DUK_TVAL_GET_OBJECT(tv_obj)) &&
	    zn_jscript_proxy_get((void *) thr, (void *) DUK_TVAL_GET_OBJECT(tv_obj), (void *) tv_key, (void *) tv_obj)) {
		return;
	}
	(void) duk_hobject_getprop(thr, tv_obj, tv_key);
}")
zn_change("host object reads of the executor straight to the bridge"
"		(void) duk_hobject_getprop(thr, (barg), (carg)); \\
		DUK__REPLACE_TOP_A_BREAK(); \\"
"		zn_executor_getprop(thr, (barg), (carg)); \\
		DUK__REPLACE_TOP_A_BREAK(); \\")
zn_change("host method reads of the executor straight to the bridge"
"		(void) duk_hobject_getprop(thr, (barg), (carg)); \\
		zn_jscript_method_base = NULL; \\"
"		zn_executor_getprop(thr, (barg), (carg)); \\
		zn_jscript_method_base = NULL; \\")

# Built-ins called on the wrong kind of object name the kind they expect,
# so the error gets the classic number.
zn_change("Boolean methods expect a Boolean"
"	DUK_DCERROR_TYPE_INVALID_ARGS(thr);
	/* never here */

type_ok:
	if (coerce_tostring) {"
"	DUK_ERROR_TYPE(thr, \"boolean expected\");
	/* never here */

type_ok:
	if (coerce_tostring) {")
zn_change("String toString and valueOf expect a String"
"	(void) duk_require_hstring_notsymbol(thr, -1); /* Reject symbols (and wrapped symbols). */
	return 1;

type_error:
	DUK_DCERROR_TYPE_INVALID_ARGS(thr);
}"
"	(void) duk_require_hstring_notsymbol(thr, -1); /* Reject symbols (and wrapped symbols). */
	return 1;

type_error:
	DUK_ERROR_TYPE(thr, \"string expected\");
}")
zn_change("Array toString expects an Array"
"DUK_INTERNAL duk_ret_t duk_bi_array_prototype_to_string(duk_hthread *thr) {
	(void) duk_push_this_coercible_to_object(thr);"
"DUK_INTERNAL duk_ret_t duk_bi_array_prototype_to_string(duk_hthread *thr) {
	if (!DUK_HOBJECT_IS_ARRAY(duk_push_this_coercible_to_object(thr))) {
		DUK_ERROR_TYPE(thr, \"array expected\");
	}")
zn_change("Function toString expects a function"
"	return 1;

type_error:
	DUK_DCERROR_TYPE_INVALID_ARGS(thr);
}
#endif

/* Always present because the native function pointer is needed in call"
"	return 1;

type_error:
	DUK_ERROR_TYPE(thr, \"function expected\");
}
#endif

/* Always present because the native function pointer is needed in call")
zn_change("apply expects an array"
"	DUK_ERROR_TYPE_INVALID_ARGS(thr);
	DUK_WO_NORETURN(return 0;);

fail_over_2g:"
"	DUK_ERROR_TYPE(thr, \"array or arguments expected\");
	DUK_WO_NORETURN(return 0;);

fail_over_2g:")

# Date texts are read as the classic engine reads them (jscript_dates.cpp):
# ISO 8601 is not among its forms.
zn_change("no ISO 8601 date texts"
"	if (duk__parse_string_iso8601_subset(thr, str) != 0) {
		return 1;
	}

#if defined(DUK_USE_DATE_PARSE_STRING)"
"	(void) duk__parse_string_iso8601_subset;

#if defined(DUK_USE_DATE_PARSE_STRING)")

# The time-out check comes every 256 instructions instead of every 256K:
# the host reads a cheap clock there and asks about the script by the time
# passed, so a loop whose instructions are slow (long strings, host calls)
# is asked about as soon as one that runs fast.
zn_change("frequent time-out checks"
"#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)"
"#define DUK_HTHREAD_INTCTR_DEFAULT (256L)")

file(WRITE "${DST}.tmp" "${text}")
file(RENAME "${DST}.tmp" "${DST}")
