function expect_error(f, id, text)
  % f() must raise identifier id with a message that ends in text (Octave
  % puts the MEX function's name in front).
  try
    f();
  catch err
    assert(err.identifier, id);
    msg = err.message;
    assert(numel(msg) >= numel(text) && strcmp(msg(end - numel(text) + 1:end), text), ...
           'message "%s" does not end in "%s"', msg, text);
    return;
  end
  error('no error raised, expected %s', id);
end
